// PlayerState.cpp: the shared state of the plugin's threads and its lock.
#include "plugin/core/PlayerState.h"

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
