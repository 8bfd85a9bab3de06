// sound_info.cpp: length and tags without decoding. The length comes from the container when
// it knows it; otherwise (MP3 without a VBR header, raw AAC, ...) the packets are scanned
// without decoding them.
#include "sound_info.h"

#include <strings.h>

#include <chrono>

#include "media_file.h"
#include "text.h"

namespace lirovanto::sound {
namespace {

// A length scan stops after this long and keeps what it has counted (a huge file of a format
// that does not record its length).
constexpr auto kScanBudget = std::chrono::seconds(5);

uint32_t clampMs(int64_t ms) {
  if (ms <= 0) return 0;
  if (ms > int64_t{UINT32_MAX}) return UINT32_MAX;
  return static_cast<uint32_t>(ms);
}

int64_t scanLengthMs(MediaFile& file) {
  AVStream* stream = file.audioStream();
  AvPacketPtr packet(av_packet_alloc());
  if (!packet) return 0;
  int64_t first = kNoTimestamp;
  int64_t end = kNoTimestamp;
  int64_t summed = 0;
  const auto deadline = std::chrono::steady_clock::now() + kScanBudget;
  unsigned count = 0;
  while (av_read_frame(file.format(), packet.get()) >= 0) {
    if (packet->stream_index == file.audioIndex()) {
      summed += packet->duration;
      if (packet->pts != kNoTimestamp) {
        if (first == kNoTimestamp || packet->pts < first) first = packet->pts;
        if (end == kNoTimestamp || packet->pts + packet->duration > end) {
          end = packet->pts + packet->duration;
        }
      }
    }
    av_packet_unref(packet.get());
    if (++count % 256 == 0 && std::chrono::steady_clock::now() > deadline) break;
  }
  int64_t ticks = summed;
  if (first != kNoTimestamp && end != kNoTimestamp) {
    const int64_t start = stream->start_time != kNoTimestamp ? stream->start_time : first;
    ticks = end - start;
  }
  return av_rescale_q(ticks, stream->time_base, AVRational{1, 1000});
}

int64_t lengthMs(MediaFile& file) {
  AVStream* stream = file.audioStream();
  if (stream->duration != kNoTimestamp && stream->duration > 0) {
    return av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
  }
  const AVFormatContext* format = file.format();
  if (format->duration != kNoTimestamp && format->duration > 0) {
    return format->duration / (AV_TIME_BASE / 1000);
  }
  return scanLengthMs(file);
}

void collectTags(const AVDictionary* dictionary, std::vector<TagEntry>& tags) {
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    tags.push_back(TagEntry{entry->key, toUtf8(entry->value)});
  }
}

}  // namespace

const TagEntry* SoundInfo::findTag(const std::string& name, int index) const noexcept {
  if (index < 0) return nullptr;
  for (const TagEntry& tag : tags) {
    if (strcasecmp(tag.name.c_str(), name.c_str()) == 0 && index-- == 0) return &tag;
  }
  return nullptr;
}

SoundInfo readSoundInfo(MediaFile& file) {
  SoundInfo info;
  collectTags(file.format()->metadata, info.tags);
  collectTags(file.audioStream()->metadata, info.tags);
  info.lengthMs = clampMs(lengthMs(file));
  return info;
}

SoundInfo readSoundInfo(const std::string& path) {
  MediaFile file(path);
  return readSoundInfo(file);
}

}  // namespace lirovanto::sound
