// TrackInfo.cpp: reading an audio file's artist, title and length for its playlist entry.
#include "playlist/TrackInfo.h"

#include <cstring>

#include "plugin/core/FmodLibrary.h"
#include "plugin/core/Messages.h"

namespace {

// Releases the sound when it goes out of scope, however the reading ended.
class TSoundCloser {
 public:
  explicit TSoundCloser(FMOD_SOUND*& Sound) : Sound_(Sound) {}
  ~TSoundCloser() {
    if (Sound_ != nullptr) Fmod().FMOD_Sound_Release(Sound_);
    Sound_ = nullptr;
  }
  TSoundCloser(const TSoundCloser&) = delete;
  TSoundCloser& operator=(const TSoundCloser&) = delete;

 private:
  FMOD_SOUND*& Sound_;
};

// The trimmed console text of a tag, "" when the sound has no such tag. Only the start of a
// huge tag is read: the title made from it is cut to MaxTitleBytes anyway.
std::string TagText(FMOD_SOUND* Sound, const char* Name) {
  FMOD_TAG tag{};
  tag.Data = nullptr;
  Fmod().FMOD_Sound_GetTag(Sound, Name, 0, &tag);
  if (tag.Data == nullptr) return {};
  const std::string_view start(tag.Data, strnlen(tag.Data, 4 * MaxTitleBytes));
  return std::string(TrimControls(ConAnsiToOem(start)));
}

// The number a track tag starts with ("7", "07/12"); 0 when it starts with none.
std::uint32_t TrackNumberOf(const std::string& Text) {
  std::uint32_t number = 0;
  for (const char c : Text) {
    if (c < '0' || c > '9' || number > 99999) break;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

}  // namespace

TTrackTags ReadTrackTags(FMOD_SYSTEM* System, const std::string& FullName) noexcept {
  try {
    FMOD_SOUND* sound = nullptr;
    TSoundCloser closer(sound);
    Fmod().FMOD_System_CreateSound(System, FullName.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound);
    TTrackTags tags;
    tags.Artist = TagText(sound, "ARTIST");
    tags.Title = TagText(sound, "TITLE");
    tags.Album = TagText(sound, "ALBUM");
    tags.TrackNumber = TrackNumberOf(TagText(sound, "TRACK"));
    if (tags.TrackNumber == 0) tags.TrackNumber = TrackNumberOf(TagText(sound, "TRACKNUMBER"));
    const void* picture = nullptr;
    std::uint32_t length = 0;
    const char* type = nullptr;
    if (Fmod().FMOD_Sound_GetPicture(sound, &picture, &length, &type) == FMOD_OK &&
        picture != nullptr) {
      tags.Picture.assign(static_cast<const char*>(picture), length);
      tags.PictureType = type != nullptr ? type : "";
    }
    return tags;
  } catch (...) {
    return {};
  }
}

std::string_view TrimControls(std::string_view Text) {
  const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!Text.empty() && isControl(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && isControl(Text.back())) Text.remove_suffix(1);
  return Text;
}

std::string CutTitle(std::string Title) {
  if (Title.size() <= MaxTitleBytes) return Title;
  std::size_t length = MaxTitleBytes;
  // Step back over continuation bytes so that no character is split.
  while (length > 0 && (static_cast<unsigned char>(Title[length]) & 0xC0) == 0x80) --length;
  Title.resize(length);
  return Title;
}

std::string MakeTitle(std::string_view Artist, std::string_view Title, std::string_view FileName) {
  std::string desc;
  if (!Artist.empty()) {
    desc = Artist;
    desc += " - ";
  }
  desc += Title;
  if (desc.empty()) desc = FileName;
  return desc;
}

TTrackInfo ReadTrackInfo(FMOD_SYSTEM* System, const std::string& FullName,
                         const std::string& FileName) noexcept {
  TTrackInfo info;
  try {
    FMOD_SOUND* sound = nullptr;
    TSoundCloser closer(sound);
    info.Opened = Fmod().FMOD_System_CreateSound(System, FullName.c_str(), FMOD_TAGS_AND_LENGTH,
                                                 nullptr, &sound) == FMOD_OK;
    const std::string artist = TagText(sound, "ARTIST");
    const std::string title = TagText(sound, "TITLE");
    info.Desc = CutTitle(MakeTitle(artist, title, FileName));
    std::uint32_t length = 0;
    Fmod().FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
    info.Time = length;
  } catch (...) {
    try {
      info.Desc = FileName;
    } catch (...) {
      info.Desc.clear();  // out of memory even for the name
    }
    info.Time = 0;
  }
  return info;
}
