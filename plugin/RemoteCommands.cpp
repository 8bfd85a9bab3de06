// RemoteCommands.cpp: the remote requests carried out through the engine and the playlist.
#include "plugin/RemoteCommands.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "playback/Player.h"
#include "playback/PlayerControl.h"
#include "playlist/AddMusic.h"
#include "playlist/Playlist.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"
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

// One path of an add request as the add code takes it: its folder and its name in there.
std::pair<std::string, TAddItem> AddItemOf(std::string Path) {
  if (Path.empty() || Path[0] != '/') throw std::runtime_error("not an absolute path: " + Path);
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  struct stat st {};
  const bool folder = ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const std::size_t slash = Path.rfind('/');
  return {Path.substr(0, slash + 1), {Path.substr(slash + 1), folder}};
}

// Adds what the paths bring to the end of the playlist, as copying them onto the panel does,
// and has the panel read the list again. Answers the number added and the number left out.
std::vector<std::string> Add(const std::vector<std::string>& Words) {
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
  }
  std::vector<TPlaylistEntry> entries;
  std::size_t leftOut = 0;
  for (std::size_t i = 1; i < Words.size(); ++i) {
    const auto [folder, item] = AddItemOf(Words[i]);
    TAddOutcome outcome = CollectMusic(system, folder, {item});
    entries.insert(entries.end(), std::make_move_iterator(outcome.Entries.begin()),
                   std::make_move_iterator(outcome.Entries.end()));
    leftOut += LeftOutCount(outcome);
  }
  {
    std::lock_guard lock(PlayerLock);
    Playlist.insert(Playlist.end(), entries.begin(), entries.end());
  }
  SavePlaylist();
  // Carried out later on the host's main thread, from whichever thread asks.
  if (StartupInfo.Control != nullptr) StartupInfo.Control(PLUGIN_HANDLE, FCTL_UPDATEPANEL, nullptr);
  return {"ok", std::to_string(entries.size()), std::to_string(leftOut)};
}

using TPlainCommand = void (*)();

const std::map<std::string, TPlainCommand, std::less<>> PlainCommands = {
    {"play", &PlayerResume}, {"pause", &PlayerPause},   {"toggle", &PlayerTogglePlay},
    {"stop", &PlayerStop},   {"next", &PlayerPlayNext}, {"prev", &PlayerPlayPrev},
    {"status", [] {}},
};

}  // namespace

std::vector<std::string> RunRemoteCommand(const std::vector<std::string>& Words) {
  const std::string& command = Words.at(0);
  if (command == "add" && Words.size() >= 2) return Add(Words);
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
