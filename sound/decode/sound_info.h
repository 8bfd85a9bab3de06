// sound_info.h: what open-only mode learns about a file: its length, its tags and its cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lirovanto::sound {

class MediaFile;

struct TagEntry {
  std::string name;   // as the container names it ("artist", "TITLE", ...)
  std::string value;  // UTF-8
};

struct SoundInfo {
  uint32_t lengthMs = 0;  // 0 when unknown
  std::vector<TagEntry> tags;
  std::string picture;      // the bytes of the cover the file holds; empty for none
  std::string pictureType;  // its MIME type, "" when not known

  // The index-th value of the tag `name` (letter case ignored), or null.
  const TagEntry* findTag(const std::string& name, int index) const noexcept;
};

// Reads tags, cover and length from a file FFmpeg has opened, without decoding audio; leaves its
// read position anywhere. Throws SoundError.
SoundInfo readSoundInfo(MediaFile& file);

}  // namespace lirovanto::sound
