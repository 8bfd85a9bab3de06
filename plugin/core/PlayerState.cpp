// PlayerState.cpp: the shared state of the plugin's threads and its lock.
#include "plugin/core/PlayerState.h"

// Holds the state the plugin's threads share and works out from it how the current entry is shown,
// matching the saved resume point to entries by file.
std::mutex PlayerLock;

std::vector<TPlaylistEntry> Playlist;
std::int32_t PlaylistIndex = -1;

FMOD_SYSTEM* FmodSystem = nullptr;
FMOD_SOUND* FmodSound = nullptr;
FMOD_CHANNEL* FmodChannel = nullptr;
bool Playing = false;
bool TrackPaused = false;
std::string PlayingTitle;
TPlayerThread* PlayerThread = nullptr;
bool PlayerWindowOverPanels = false;
std::uint64_t PlayerGeneration = 0;
TResumeStart ResumeStart;

bool ResumeWaitsAtLocked(std::int32_t Index) {
  if (ResumeStart.File.empty() || Index < 0 || static_cast<std::size_t>(Index) >= Playlist.size()) {
    return false;
  }
  const TPlaylistEntry& entry = Playlist[static_cast<std::size_t>(Index)];
  // Path ends in '/', so "/music/" and "a.mp3" join to "/music/a.mp3", the form File has.
  return entry.Path + entry.FileName == ResumeStart.File;
}

TPlayerState CurrentEntryStateLocked() {
  if (Playing) return TrackPaused ? TPlayerState::Paused : TPlayerState::Sounding;
  // A point at 0 ms has nothing to go on from and counts as stopped.
  return ResumeWaitsAtLocked(PlaylistIndex) && ResumeStart.PositionMs > 0 ? TPlayerState::Paused
                                                                          : TPlayerState::Stopped;
}
