// TrackInfo.h: the title and length of an audio file, read through the sound system when the
// file joins the playlist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fmod.h"

struct TTrackInfo {
  std::string Desc;        // the title for the panel
  std::uint32_t Time = 0;  // the length in milliseconds; 0 when unknown
  bool Opened = false;     // the sound system could open the file
};

// Opens FullName with System for its tags and length only, and closes it again. A file that
// cannot be opened or read gets FileName as its title and length 0. Never throws.
TTrackInfo ReadTrackInfo(FMOD_SYSTEM* System, const std::string& FullName,
                         const std::string& FileName) noexcept;

struct TTrackTags {
  std::string Artist;
  std::string Title;
  std::string Album;
  std::uint32_t TrackNumber = 0;  // 0 when not known
  std::string Picture;            // the bytes of the cover the file holds; empty for none
  std::string PictureType;        // its MIME type, "" when not known
};

// The tags and the cover of FullName, opened with System for its tags only; empty when the
// file cannot be read. Never throws.
TTrackTags ReadTrackTags(FMOD_SYSTEM* System, const std::string& FullName) noexcept;

// The title from the artist and title tags as read: "artist - title", "title", "artist - ",
// or FileName when both are empty after trimming.
std::string MakeTitle(std::string_view Artist, std::string_view Title, std::string_view FileName);

// Text without leading and trailing bytes 0 to 32 (spaces and control characters).
std::string_view TrimControls(std::string_view Text);

// The longest title kept, in bytes: a tag of megabytes is neither stored nor drawn whole.
inline constexpr std::size_t MaxTitleBytes = 1024;
// Title cut to at most MaxTitleBytes, never inside a UTF-8 character.
std::string CutTitle(std::string Title);
