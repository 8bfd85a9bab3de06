// PlaylistFile.h: reading the playlist files other players write (M3U, extended M3U, PLS) and
// writing the playlist as an extended, UTF-8 M3U file that any of them reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SafeFile.h"

struct TListedFile {
  std::string FullName;               // absolute name of the file
  std::string Title;                  // "" when the playlist file names none
  std::optional<std::uint32_t> Time;  // length in milliseconds, when the playlist file says
};

struct TListedFiles {
  std::vector<TListedFile> Files;      // in the order listed, existing files only
  std::vector<std::string> Missing;    // entries naming no readable file
  std::vector<std::string> Addresses;  // network addresses, which are not played
  std::vector<std::string> TooDeep;    // playlist files nested too deeply, not read
  bool Readable = true;                // false when the playlist file itself cannot be read
};

// Reads the playlist file FullName (.pls by its extension, any other as M3U). Relative names
// are taken from the playlist file's folder; "file://" addresses become file names. A
// playlist listed inside another is read in its place, except one already being read, and
// one that would be the (MaxPlaylistNesting + 1)th list of a chain of lists naming lists.
inline constexpr int MaxPlaylistNesting = 64;
TListedFiles ReadPlaylistFile(const std::string& FullName);

struct TFileToWrite {
  std::string FullName;  // absolute name of the file
  std::string Title;
  std::uint32_t Time;  // milliseconds; 0 when unknown
};

// The text of an extended M3U file listing Files: names inside the playlist file's folder
// (Folder, ending in '/') relative to it, others absolute; line breaks in titles become spaces.
// A name holding a line break cannot be listed; *Listed (when given) counts the others.
std::string ExtendedM3uText(const std::vector<TFileToWrite>& Files, const std::string& Folder,
                            std::size_t* Listed = nullptr);

// Writes Files to the file FullName leads to (lirovanto::files::saveFile: another user's
// links and shared folders refused, a failed or killed write leaves any file there as it was),
// with names relative to that file's own folder. *Listed as for ExtendedM3uText.
lirovanto::files::FileOutcome WritePlaylistFile(const std::string& FullName,
                                                const std::vector<TFileToWrite>& Files,
                                                std::size_t* Listed = nullptr);
