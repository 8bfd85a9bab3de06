// PlayerControl.cpp: the engine operations of outside controls, built on the sound calls the
// way Player.cpp's own are: copy the handles under PlayerLock, call the sound system without it.
#include "playback/PlayerControl.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "playback/Player.h"
#include "plugin/core/FmodLibrary.h"
#include "plugin/core/PlayerState.h"

namespace {

// Carries out play, pause, seek, volume and status requests by combining a snapshot of the
// engine's shared state with its own operations. The play and pause requests decide from the
// Playing flag and, where the direction matters, the channel's paused state, then call the
// engine's start or toggle. Seeking and status query the sound library directly through the copied
// handles.
struct THandles {
  FMOD_CHANNEL* Channel = nullptr;
  FMOD_SOUND* Sound = nullptr;
  bool Playing = false;
};

THandles Handles() {
  std::lock_guard lock(PlayerLock);
  return {FmodChannel, FmodSound, Playing};
}

bool IsPaused(FMOD_CHANNEL* Channel) {
  // Preset so that a query that leaves it unwritten reads as not paused.
  FMOD_BOOL paused = 0;
  Fmod().FMOD_Channel_GetPaused(Channel, &paused);
  return paused != 0;
}

}  // namespace

void PlayerTogglePlay() {
  if (Handles().Playing) {
    PlayerPauseUnpause();
  } else {
    PlayerPlay(true);
  }
}

void PlayerResume() {
  const THandles handles = Handles();
  if (!handles.Playing) {
    PlayerPlay(true);
  } else if (IsPaused(handles.Channel)) {
    // This call is a toggle, so the paused check must come first: without it, a resume would pause
    // a sounding track.
    PlayerPauseUnpause();
  }
}

void PlayerPause() {
  const THandles handles = Handles();
  if (handles.Playing && !IsPaused(handles.Channel)) PlayerPauseUnpause();
}

void PlayerSeekBy(std::int64_t DeltaMs) {
  const THandles handles = Handles();
  if (!handles.Playing) return;
  std::uint32_t ms = 0, length = 0;
  Fmod().FMOD_Channel_GetPosition(handles.Channel, &ms, FMOD_TIMEUNIT_MS);
  Fmod().FMOD_Sound_GetLength(handles.Sound, &length, FMOD_TIMEUNIT_MS);
  // The signed 64-bit sum can go below zero before clamping: at 3000 ms, a DeltaMs of -5000 gives
  // -2000, which becomes 0.
  const std::int64_t wanted = std::clamp<std::int64_t>(std::int64_t{ms} + DeltaMs, 0, length);
  Fmod().FMOD_Channel_SetPosition(handles.Channel, static_cast<std::uint32_t>(wanted),
                                  FMOD_TIMEUNIT_MS);
}

std::int32_t PlayerChangeVolume(std::int32_t DeltaPercent) {
  PlayerStepVolume(DeltaPercent);
  return PlayerGetVolume();
}

TPlayerStatus PlayerGetStatus() {
  TPlayerStatus status;
  THandles handles;
  {
    // One lock covers handles and playlist fields, so they describe the same moment; Handles()
    // takes PlayerLock itself.
    std::lock_guard lock(PlayerLock);
    handles = {FmodChannel, FmodSound, Playing};
    status.Index = PlaylistIndex;
    status.Count = Playlist.size();
    status.Title = PlayingTitle;
  }
  status.Volume = PlayerGetVolume();
  // With nothing playing, State stays Stopped and both times stay 0.
  if (!handles.Playing) return status;
  status.State = IsPaused(handles.Channel) ? TPlayerState::Paused : TPlayerState::Sounding;
  Fmod().FMOD_Channel_GetPosition(handles.Channel, &status.PositionMs, FMOD_TIMEUNIT_MS);
  Fmod().FMOD_Sound_GetLength(handles.Sound, &status.LengthMs, FMOD_TIMEUNIT_MS);
  return status;
}
