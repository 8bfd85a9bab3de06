// Playlist.h: the playlist, the plugin's one piece of user data, and its registry storage.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct TPlaylistEntry {
  std::string Path;      // folder of the file, ending in '/'
  std::string FileName;  // name of the file inside Path
  std::string Desc;      // title shown in the panel
  std::uint32_t Time;    // length in milliseconds
  bool Unplayable = false;  // the sound system could not open it when it was added (not stored)
};

// The playlist in play order and the index of the current entry (-1: none). Both are guarded
// by PlayerLock (playback/Player.h), which the monitor thread shares.
extern std::vector<TPlaylistEntry> Playlist;
extern std::int32_t PlaylistIndex;

// Set by a load that failed, cleared by one that succeeded: while it is set, saves are
// skipped, so that the list in memory never replaces a stored list that could not be read.
extern std::atomic<bool> StoredPlaylistUnread;

// Replaces Playlist with the list stored in the registry.
void LoadPlaylist();
// Stores Playlist in the registry.
void SavePlaylist();
