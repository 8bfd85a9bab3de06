// PlayerControl.h: engine operations for controls outside the player window (the global keys
// and the remote command): a play/pause toggle, seeks and volume steps of any size, and the
// state in one copy. Like those of Player.h, each takes PlayerLock itself.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/core/PlayerState.h"

struct TPlayerStatus {
  TPlayerState State = TPlayerState::Stopped;
  std::uint32_t PositionMs = 0;
  std::uint32_t LengthMs = 0;
  std::int32_t Index = -1;  // PlaylistIndex, -1 for none
  std::size_t Count = 0;    // entries in the playlist
  std::int32_t Volume = 0;  // 0 to 100
  std::string Title;
};

// Pauses or resumes while a track plays; otherwise starts the current entry.
void PlayerTogglePlay();
// Starts the current entry unless a track plays; resumes it when paused.
void PlayerResume();
// Pauses the playing track; nothing when none plays or it is paused already.
void PlayerPause();
// Moves the playing position by DeltaMs (negative: back), within the track.
void PlayerSeekBy(std::int64_t DeltaMs);
// Changes the volume by DeltaPercent points, within 0 to 100, and returns the new volume.
std::int32_t PlayerChangeVolume(std::int32_t DeltaPercent);
TPlayerStatus PlayerGetStatus();
