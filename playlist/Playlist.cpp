// Playlist.cpp: the playlist globals. Their registry form is in PlaylistStorage.cpp.
#include "playlist/Playlist.h"

std::vector<TPlaylistEntry> Playlist;
std::int32_t PlaylistIndex = -1;
std::atomic<bool> StoredPlaylistUnread{false};
