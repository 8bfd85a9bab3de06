// MusicFolder.h: the music inside a folder, as adding it to the playlist needs it. The walk
// goes down every subfolder, follows a symbolic link to a folder once (never round a loop)
// and only to a folder inside the tree being walked (a link to "/" or to a parent folder
// would walk the whole disk), and keeps only files that may be audio by their name or first
// bytes, so that a folder of photos costs a directory read and no file opens. Whether a kept
// file really plays is for the sound library to say.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TFolderWalk {
  std::vector<std::string> Files;       // full names, in play order
  std::vector<std::string> NotAudio;    // full names of files left out by the cheap checks
  std::vector<std::string> Unreadable;  // folders that could not be listed
  std::size_t Looked = 0;               // files looked at
  bool Stopped = false;                 // the walk was told to stop
};

// Called after each file looked at with the walk so far and the folder being read; returns
// false to stop the walk.
using TWalkGoing = std::function<bool(const TFolderWalk& Walk, const std::string& Folder)>;

// Walks Folder (ending in '/' or not) and its subfolders. In each folder its files come in
// natural order, then its subfolders in natural order. Hidden names (a leading '.') are passed
// over. Going may be empty.
TFolderWalk WalkMusicFolder(const std::string& Folder, const TWalkGoing& Going = {});

// Whether a file may be audio: its extension names an audio format, or (for names without a
// known extension) its first bytes are those of an audio container. Open names the file for
// the byte check.
bool MayBeAudio(std::string_view FileName, const std::string& FullName);

// Whether the name is that of a playlist file (.m3u, .m3u8, .pls; any case).
bool IsPlaylistFileName(std::string_view FileName);
