// CoverArt.h: the cover of a track as a file that a desktop media widget can show: the picture
// the audio file holds, written once into the user's cache folder, else an image named
// cover.* or folder.* beside the audio file.
#pragma once

#include <string>
#include <string_view>

#include "playlist/TrackInfo.h"

// Where the pictures are written: $XDG_CACHE_HOME/lirovanto, else ~/.cache/lirovanto.
std::string CoverCacheFolder();

// The file in Folder that holds Picture (of MIME type Type). It is named by a hash of the
// picture, so that every track with the same cover shares one file, and written only when it
// is not there yet. Folder must be the user's own (it is made, and closed to others, when
// needed); the file is created under a name nobody can guess, never through a link, and
// renamed into place whole. "" when it cannot be had; nothing here throws.
std::string CachedCover(const std::string& Folder, std::string_view Picture,
                        std::string_view Type) noexcept;

// An image named cover.* or folder.* (letter case ignored; .jpg, .jpeg, .png, .gif, .webp or
// .bmp) in the folder of TrackFile, a cover before a folder picture; "" for none.
std::string CoverBeside(const std::string& TrackFile) noexcept;

// The cover of TrackFile: the picture its Tags hold, else the image beside it; "" for none.
std::string CoverOf(const std::string& TrackFile, const TTrackTags& Tags) noexcept;
