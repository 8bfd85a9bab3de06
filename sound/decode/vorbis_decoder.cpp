// vorbis_decoder.cpp: Ogg Vorbis through libvorbisfile, on a descriptor we opened. Tags come
// from the comment header, the length from the granule positions, and the decoded floats go
// through the same resampler as FFmpeg's.
#include "vorbis_decoder.h"

#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "../base/sound_error.h"
#include "local_file.h"
#include "stereo_resampler.h"
#include "text.h"

namespace lirovanto::sound {
namespace {

constexpr int kBlockSamples = 4096;
constexpr unsigned kMaxConsecutiveHoles = 64;

// --- I/O callbacks on our descriptor. The library takes a short read with errno set as an
// error, and one with errno 0 as the end of the file.
size_t readCallback(void* buffer, size_t size, size_t count, void* source) {
  const long got = readLocalFile(*static_cast<int*>(source), buffer, size * count);
  if (got > 0) return static_cast<size_t>(got) / size;
  if (got == 0) errno = 0;
  return 0;
}

int seekCallback(void* source, ogg_int64_t offset, int whence) {
  return ::lseek(*static_cast<int*>(source), static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}

long tellCallback(void* source) {
  return static_cast<long>(::lseek(*static_cast<int*>(source), 0, SEEK_CUR));
}

constexpr ov_callbacks kCallbacks = {readCallback, seekCallback, nullptr, tellCallback};

// An opened Ogg Vorbis file; the descriptor is ours, the library never closes it.
class VorbisFile {
 public:
  explicit VorbisFile(const std::string& path) : fd_(openLocalFile(path)) {
    if (ov_open_callbacks(&fd_, &file_, nullptr, 0, kCallbacks) != 0) {
      ::close(fd_);
      throw SoundError(FMOD_ERR_FORMAT, "not an Ogg Vorbis file");
    }
  }
  ~VorbisFile() {
    ov_clear(&file_);
    ::close(fd_);
  }
  VorbisFile(const VorbisFile&) = delete;
  VorbisFile& operator=(const VorbisFile&) = delete;

  OggVorbis_File* get() noexcept { return &file_; }

  SoundInfo info() {
    SoundInfo info;
    if (const vorbis_comment* comments = ov_comment(&file_, -1)) {
      for (int i = 0; i < comments->comments; ++i) {
        const std::string_view entry(comments->user_comments[i],
                                     static_cast<size_t>(comments->comment_lengths[i]));
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        info.tags.push_back(
            TagEntry{std::string(entry.substr(0, equals)), toUtf8(entry.substr(equals + 1))});
      }
    }
    const double seconds = ov_time_total(&file_, -1);
    if (seconds > 0 && seconds < UINT32_MAX / 1000.0) {
      info.lengthMs = static_cast<uint32_t>(std::lround(seconds * 1000));
    }
    return info;
  }

 private:
  int fd_;
  OggVorbis_File file_{};
};

// Vorbis orders channels its own way; FFmpeg layouts want them in mask order. `source[i]`
// is the Vorbis channel that carries the layout's i-th channel.
struct ChannelMapping {
  uint64_t mask;
  std::array<int, 8> source;
};

const ChannelMapping* mappingFor(int channels) {
  static constexpr ChannelMapping kMappings[] = {
      {AV_CH_LAYOUT_MONO, {0}},
      {AV_CH_LAYOUT_STEREO, {0, 1}},
      {AV_CH_LAYOUT_SURROUND, {0, 2, 1}},                // L C R
      {AV_CH_LAYOUT_QUAD, {0, 1, 2, 3}},                 // FL FR RL RR
      {AV_CH_LAYOUT_5POINT0_BACK, {0, 2, 1, 3, 4}},      // FL C FR RL RR
      {AV_CH_LAYOUT_5POINT1_BACK, {0, 2, 1, 5, 3, 4}},   // FL C FR RL RR LFE
      {AV_CH_LAYOUT_6POINT1, {0, 2, 1, 6, 5, 3, 4}},     // FL C FR SL SR RC LFE
      {AV_CH_LAYOUT_7POINT1, {0, 2, 1, 7, 5, 6, 3, 4}},  // FL C FR SL SR RL RR LFE
  };
  if (channels < 1 || channels > static_cast<int>(std::size(kMappings))) return nullptr;
  return &kMappings[channels - 1];
}

class VorbisDecoder final : public BufferedDecoder {
 public:
  explicit VorbisDecoder(const std::string& path) : file_(path) {
    if (!decodeMore()) throw SoundError(FMOD_ERR_CODEC, "no decodable audio");
  }

  SoundInfo info() { return file_.info(); }

  bool seek(uint64_t frame) noexcept override {
    dropPending();
    resampler_.reset();  // drop the resampler's history along with the old position
    // In the file's own samples, so that the seek lands on the exact frame.
    const vorbis_info* format = ov_info(file_.get(), -1);
    const auto rate = static_cast<uint64_t>(format ? format->rate : kMixRate);
    const auto sample = static_cast<ogg_int64_t>(frame * rate / kMixRate);
    finished_ = ov_pcm_seek(file_.get(), sample) != 0;
    return !finished_;
  }

 private:
  bool decodeMore() override {
    unsigned holes = 0;
    while (pending_.empty()) {
      float** pcm = nullptr;
      int link = 0;
      const long got = ov_read_float(file_.get(), &pcm, kBlockSamples, &link);
      if (got == OV_HOLE && ++holes <= kMaxConsecutiveHoles) continue;  // a damaged page
      if (got <= 0) {
        finished_ = true;
        resampler_.drain(pending_);  // what it held back for filtering
        return !pending_.empty();
      }
      holes = 0;
      convert(pcm, static_cast<int>(got), *ov_info(file_.get(), link));
    }
    return true;
  }

  void convert(float** pcm, int samples, const vorbis_info& format) {
    const ChannelMapping* mapping = mappingFor(format.channels);
    if (!mapping) throw SoundError(FMOD_ERR_FORMAT, "unsupported channel count");
    AVChannelLayout layout{};  // from a mask: nothing to free
    if (av_channel_layout_from_mask(&layout, mapping->mask) < 0) {
      throw SoundError(FMOD_ERR_FORMAT, "channel layout");
    }
    std::array<const uint8_t*, 8> planes{};
    for (int i = 0; i < format.channels; ++i) {
      planes[static_cast<size_t>(i)] =
          reinterpret_cast<const uint8_t*>(pcm[mapping->source[static_cast<size_t>(i)]]);
    }
    resampler_.convert(planes.data(), samples, static_cast<int>(format.rate), AV_SAMPLE_FMT_FLTP,
                       layout, pending_);
  }

  VorbisFile file_;
  StereoResampler resampler_;
};

}  // namespace

std::unique_ptr<Decoder> openVorbisDecoder(const std::string& path, SoundInfo* info) {
  auto decoder = std::make_unique<VorbisDecoder>(path);
  if (info) *info = decoder->info();
  return decoder;
}

SoundInfo readVorbisInfo(const std::string& path) { return VorbisFile(path).info(); }

}  // namespace lirovanto::sound
