// PlayerOptions.cpp: the options the engine follows while it runs (levelling, its
// pre-amplification, the volume keys' step): read at start-up, changed by the configuration
// dialog, which takes effect from the next track on and is stored at once.
#include <mutex>

#include "playback/Player.h"
#include "playback/PlayerInternal.h"
#include "plugin/core/FmodLibrary.h"

namespace {

// The options in use (guarded by PlayerLock).
TPlayerOptions Options;

// Hands the pre-amplification to the audio system, if there is one.
void SetPreamp(FMOD_SYSTEM* System, std::int32_t PreampDb) {
  if (System != nullptr) {
    Fmod().FMOD_System_SetLoudnessPreamp(System, static_cast<float>(PreampDb));
  }
}

}  // namespace

TLoudnessSetting LoudnessSettingLocked() { return Options.Loudness; }

void PlayerLoadOptions() {
  const TPlayerOptions options = LoadPlayerOptions();
  std::lock_guard lock(PlayerLock);
  Options = options;
}

void PlayerUseOptions(FMOD_SYSTEM* System) {
  std::int32_t preamp = 0;
  {
    std::lock_guard lock(PlayerLock);
    preamp = Options.PreampDb;
  }
  SetPreamp(System, preamp);
}

TPlayerOptions PlayerGetOptions() {
  std::lock_guard lock(PlayerLock);
  return Options;
}

void PlayerSetOptions(const TPlayerOptions& NewOptions) {
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    Options = NewOptions;
    system = FmodSystem;
  }
  SetPreamp(system, NewOptions.PreampDb);
  SavePlayerOptions(NewOptions);
}

std::int32_t PlayerVolumeKeyStep() {
  std::lock_guard lock(PlayerLock);
  return Options.VolumeStep;
}
