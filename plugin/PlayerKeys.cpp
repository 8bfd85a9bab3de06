// PlayerKeys.cpp: the player's global keys and what each does.
#include "plugin/PlayerKeys.h"

#include <string>

#include "FarKeys.h"
#include "playback/PlaybackMessages.h"
#include "playback/Player.h"
#include "playback/PlayerControl.h"
#include "playback/StatusNotice.h"
#include "plugin/core/Messages.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Caught.h"
#include "trace/Trace.h"

namespace {

// Binds the player's keys at startup and carries out what they ask. RegisterPlayerKeys hands the
// host Keys together with PressedKey; for a bound key the host calls PressedKey with the entry's
// action number, which RunPlayerKey turns into a call of the engine. Seek steps are in
// milliseconds, so 10000 moves by ten seconds.
constexpr std::int64_t SeekStepMs = 10000;

// Keys no window of the host uses: Ctrl+Alt with a letter, Alt with an arrow or a page key.
constexpr TGlobalKey Keys[] = {
    {"play_pause", KEY_CTRL | KEY_ALT | 'P', pkTogglePlay},
    {"stop", KEY_CTRL | KEY_ALT | 'S', pkStop},
    {"seek_back", KEY_ALT | KEY_LEFT, pkSeekBack},
    {"seek_forward", KEY_ALT | KEY_RIGHT, pkSeekForward},
    {"previous", KEY_ALT | KEY_PGUP, pkPrevious},
    {"next", KEY_ALT | KEY_PGDN, pkNext},
    {"volume_down", KEY_ALT | KEY_DOWN, pkVolumeDown},
    {"volume_up", KEY_ALT | KEY_UP, pkVolumeUp},
};

// The notice shows what PlayerChangeVolume returns, not Delta, so it tells the level after the
// change.
void ChangeVolume(std::int32_t Delta) {
  const std::int32_t volume = PlayerChangeVolume(Delta);
  std::string text = GetMsg(MsgVolumeNotice);
  // A message without %1 is shown as it stands; replace at npos would throw.
  if (const std::size_t at = text.find("%1"); at != std::string::npos) {
    text.replace(at, 2, std::to_string(volume));
  }
  ShowStatusNotice(std::move(text));
}

void PressedKey(std::int32_t Id, intptr_t) {
  // The host is the caller, so an exception must end in the trace instead of passing through its
  // code.
  try {
    RunPlayerKey(Id);
  } catch (...) {
    TraceCaught("PlayerKey");
  }
}

}  // namespace

std::span<const TGlobalKey> PlayerKeyTable() { return Keys; }

void RegisterPlayerKeys() {
  if (StartupInfo.AdvControl == nullptr) return;
  // The table lives only until this function returns, while Keys, which it points to, has static
  // storage.
  TGlobalKeyTable table{sizeof(TGlobalKeyTable), Keys, static_cast<std::int32_t>(std::size(Keys)),
                        &PressedKey, 0};
  StartupInfo.AdvControl(StartupInfo.ModuleNumber, ACTL_SETGLOBALKEYS,
                         reinterpret_cast<intptr_t>(&table));
}

void RunPlayerKey(std::int32_t Action) {
  TraceLog("Action: " + std::to_string(Action), trDebugNoHeader, "PlayerKey", 128);
  switch (Action) {
    case pkTogglePlay: PlayerTogglePlay(); break;
    case pkStop: PlayerStop(); break;
    case pkSeekBack: PlayerSeekBy(-SeekStepMs); break;
    case pkSeekForward: PlayerSeekBy(SeekStepMs); break;
    case pkPrevious: PlayerPlayPrev(); break;
    case pkNext: PlayerPlayNext(); break;
    case pkVolumeDown: ChangeVolume(-PlayerVolumeKeyStep()); break;
    case pkVolumeUp: ChangeVolume(PlayerVolumeKeyStep()); break;
    default: break;
  }
}
