// sound_info.cpp: length and tags without decoding. The length comes from the container when
// it knows it; otherwise (MP3 without a VBR header, raw AAC, ...) the packets are scanned
// without decoding them.
#include "sound_info.h"

#include <strings.h>

#include <chrono>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "../base/sound_error.h"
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
  if (!packet) throw SoundError(FMOD_ERR_MEMORY, "packet");
  int64_t first = kNoTimestamp;
  int64_t end = kNoTimestamp;
  int64_t summed = 0;
  bool allHaveDurations = true;
  int64_t samples = 0;
  const auto deadline = std::chrono::steady_clock::now() + kScanBudget;
  unsigned count = 0;
  while (av_read_frame(file.format(), packet.get()) >= 0) {
    if (packet->stream_index == file.audioIndex() && packet->size > 0 &&
        (packet->duration > 0 || packet->pts != kNoTimestamp)) {
      // Only packets that carry time count as progress: a parser fed zeros or garbage
      // delivers empty ones, and the read budget then ends the scan.
      file.noteProgress();
      ++samples;
      if (packet->duration > 0) {
        summed += packet->duration;
      } else {
        allHaveDurations = false;
      }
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
  if (samples == 0) throw SoundError(FMOD_ERR_FORMAT, "no audio data");
  // Packet durations come from the frames themselves; timestamps of raw streams may only be
  // estimates from the bit rate.
  int64_t ticks = summed;
  if (!allHaveDurations && first != kNoTimestamp && end != kNoTimestamp) ticks = end - first;
  if (ticks <= 0) throw SoundError(FMOD_ERR_FORMAT, "no audio data");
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

std::string id3v1Field(const char* field, size_t size) {
  std::string text(field, strnlen(field, size));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return toUtf8(text);
}

// FFmpeg does not read the 128-byte tag at the end of MP3 files; do it when nothing else named
// the artist or title.
void addId3v1Tags(int fd, SoundInfo& info) {
  if (info.findTag("artist", 0) && info.findTag("title", 0)) return;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return;
  const off_t size = status.st_size;
  char tag[128];
  if (size < 128 || ::pread(fd, tag, sizeof tag, size - 128) != 128) return;
  if (std::string_view(tag, 3) != "TAG") return;
  for (const auto& [name, offset] : {std::pair{"title", 3}, std::pair{"artist", 33}}) {
    const std::string value = id3v1Field(tag + offset, 30);
    if (!value.empty() && !info.findTag(name, 0)) info.tags.push_back(TagEntry{name, value});
  }
}

// A cover bigger than this is left out: it is no thumbnail but something else.
constexpr int kMaxPictureBytes = 16 << 20;

const char* pictureType(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_MJPEG: return "image/jpeg";
    case AV_CODEC_ID_PNG: return "image/png";
    case AV_CODEC_ID_GIF: return "image/gif";
    case AV_CODEC_ID_BMP: return "image/bmp";
    case AV_CODEC_ID_WEBP: return "image/webp";
    case AV_CODEC_ID_TIFF: return "image/tiff";
    default: return "";
  }
}

// The picture attached to the file (ID3 APIC, FLAC and Vorbis comment pictures, MP4 covr)
// that is marked as the front cover, else the first one.
void readPicture(const AVFormatContext* format, SoundInfo& info) {
  const AVStream* chosen = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 ||
        stream->attached_pic.size <= 0 || stream->attached_pic.size > kMaxPictureBytes) {
      continue;
    }
    const AVDictionaryEntry* kind = av_dict_get(stream->metadata, "comment", nullptr, 0);
    const bool front = kind != nullptr && strcasecmp(kind->value, "Cover (front)") == 0;
    if (chosen == nullptr || front) chosen = stream;
    if (front) break;
  }
  if (chosen == nullptr) return;
  info.picture.assign(reinterpret_cast<const char*>(chosen->attached_pic.data),
                      static_cast<size_t>(chosen->attached_pic.size));
  info.pictureType = pictureType(chosen->codecpar->codec_id);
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
  addId3v1Tags(file.fd(), info);
  readPicture(file.format(), info);
  info.lengthMs = clampMs(lengthMs(file));
  return info;
}

}  // namespace lirovanto::sound
