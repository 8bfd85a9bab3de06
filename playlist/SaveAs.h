// SaveAs.h: writing the playlist to a playlist file other players read.
#pragma once

#include <string>

// Asks for a file name (the current folder's "playlist.m3u8" at first) and writes the
// playlist there as an extended M3U file in UTF-8; a failure is shown in a box.
void SavePlaylistAs();

// Writes the playlist to FullName; the errno of a failure, or 0.
int WritePlaylistTo(const std::string& FullName);
