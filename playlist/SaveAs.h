// SaveAs.h: writing the playlist to a playlist file other players read.
#pragma once

#include <cstddef>
#include <string>

#include "SafeFile.h"

// Asks for a file name (the current folder's "playlist.m3u8" at first) and writes the
// playlist there as an extended M3U file in UTF-8. An existing file is replaced only when the
// user says so, twice for one that is not a playlist file by its name; a link of the user's is
// followed and the file it leads to written. Afterwards a box says how many entries were saved
// where, or why nothing was.
void SavePlaylistAs();

// Writes the playlist to the file FullName leads to; *Listed (when given) is the number of
// entries the file lists.
lirovanto::files::FileOutcome WritePlaylistTo(const std::string& FullName,
                                              std::size_t* Listed = nullptr);

// Whether a file's name says it is a playlist file (.m3u, .m3u8, .pls in any letter case).
bool IsPlaylistFileName(const std::string& Name);
