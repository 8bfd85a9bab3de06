// Playlist.h: the playlist's registry storage. The playlist itself (TPlaylistEntry, Playlist,
// PlaylistIndex) is state shared with the playback engine, declared with its lock in
// plugin/core/PlayerState.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin/core/PlayerState.h"

// Set by a load that failed, cleared by one that succeeded: while it is set, saves are
// skipped, so that the list in memory never replaces a stored list that could not be read.
extern std::atomic<bool> StoredPlaylistUnread;

// Replaces Playlist with the list stored in the registry.
void LoadPlaylist();
// Stores Playlist in the registry.
void SavePlaylist();

// Stores Time as the length of entry Index of the stored list, when that entry names FullName
// (else the stored list is another one, and stays as it is). One value, not the whole list.
void StoreEntryTime(std::size_t Index, const std::string& FullName, std::uint32_t Time);
