// Playlist.cpp: the playlist globals and their registry storage.
#include "playlist/Playlist.h"

#include "trace/Trace.h"

std::vector<TPlaylistEntry> Playlist;
std::int32_t PlaylistIndex = -1;

void LoadPlaylist() {
  TraceLog("", trFunctionEnter, "LoadPlaylist", 128);
  TraceLog("", trFunctionLeave, "LoadPlaylist", 128);
}

void SavePlaylist() {
  TraceLog("", trFunctionEnter, "SavePlaylist", 128);
  TraceLog("", trFunctionLeave, "SavePlaylist", 128);
}
