// RemoteCommands.cpp: the remote requests carried out through the engine and the playlist.
#include "plugin/RemoteCommands.h"

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "playback/Player.h"
#include "playback/PlayerControl.h"
#include "plugin/OutsideRequest.h"
#include "plugin/RemoteAdd.h"
#include "plugin/core/PlayerState.h"
#include "remote/Protocol.h"

namespace {

// A number as the request gives it: "+S" and "-S" relative, "S" absolute.
struct TAmount {
  double Value = 0;
  bool Relative = false;
};

TAmount ParseAmount(const std::string& Text) {
  TAmount amount;
  std::string_view digits = Text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    amount.Relative = true;
    if (digits[0] == '+') digits.remove_prefix(1);
  }
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), amount.Value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      !std::isfinite(amount.Value) || std::fabs(amount.Value) > 1e7) {
    throw std::runtime_error("not a number: " + Text);
  }
  return amount;
}

lirovanto::remote::Status CurrentStatus() {
  const TPlayerStatus now = PlayerGetStatus();
  lirovanto::remote::Status status;
  status.state = now.State == TPlayerState::Sounding ? "playing"
                 : now.State == TPlayerState::Paused ? "paused"
                                                     : "stopped";
  status.positionMs = now.PositionMs;
  status.lengthMs = now.LengthMs;
  const bool indexShown = now.Index >= 0 && static_cast<std::size_t>(now.Index) < now.Count;
  status.index = indexShown ? static_cast<std::uint32_t>(now.Index) + 1 : 0;
  status.count = static_cast<std::uint32_t>(now.Count);
  status.volume = static_cast<std::uint32_t>(now.Volume);
  status.title = now.Title;
  return status;
}

void Seek(const TAmount& Amount) {
  const auto ms = static_cast<std::int64_t>(std::llround(Amount.Value * 1000));
  PlayerSeekBy(Amount.Relative ? ms : ms - PlayerGetStatus().PositionMs);
}

void SetVolume(const TAmount& Amount) {
  const auto points = static_cast<std::int32_t>(std::lround(Amount.Value));
  PlayerChangeVolume(Amount.Relative ? points : points - PlayerGetVolume());
}

using TPlainCommand = void (*)();

const std::map<std::string, TPlainCommand, std::less<>> PlainCommands = {
    {"play", &PlayerResume}, {"pause", &PlayerPause},   {"toggle", &PlayerTogglePlay},
    {"stop", &PlayerStop},   {"next", &PlayerPlayNext}, {"prev", &PlayerPlayPrev},
    {"status", [] {}},
};

// The request's own work and its answer, before the boxes it raised are looked at.
std::vector<std::string> CarryOut(const std::vector<std::string>& Words, std::stop_token Stop) {
  const std::string& command = Words.at(0);
  if (command == "add" && Words.size() >= 2)
    return RemoteAdd({Words.begin() + 1, Words.end()}, std::move(Stop));
  if (command == "cancel" && Words.size() == 1) return {"ok", std::to_string(CancelRemoteAdds())};
  if (const auto plain = PlainCommands.find(command);
      plain != PlainCommands.end() && Words.size() == 1) {
    plain->second();
  } else if (command == "seek" && Words.size() == 2) {
    Seek(ParseAmount(Words[1]));
  } else if (command == "volume" && Words.size() == 2) {
    SetVolume(ParseAmount(Words[1]));
  } else {
    throw std::runtime_error("unknown request: " + command);
  }
  std::vector<std::string> answer = {"ok"};
  for (std::string& word : lirovanto::remote::statusWords(CurrentStatus()))
    answer.push_back(std::move(word));
  return answer;
}

}  // namespace

std::vector<std::string> RunRemoteCommand(const std::vector<std::string>& Words,
                                          std::stop_token Stop) {
  TOutsideRequest request;
  std::vector<std::string> answer = CarryOut(Words, std::move(Stop));
  // What a box would have told the user at the terminal is the client's answer instead.
  if (std::string refused = request.Finish(); !refused.empty()) throw std::runtime_error(refused);
  return answer;
}
