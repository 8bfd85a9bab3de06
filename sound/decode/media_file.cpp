// media_file.cpp: safe opening of local files for FFmpeg: the file must be a regular file, is
// read through our own I/O callbacks on a descriptor we opened, and demuxers that would open
// further files or the network are refused.
#include "media_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "../base/sound_error.h"
#include "local_file.h"

extern "C" {
#include <libavutil/log.h>
}

namespace lirovanto::sound {
namespace {

constexpr int kIoBufferSize = 8 * 1024;
// Reading this much without a packet (or a header) means the data is not what it claims.
constexpr uint64_t kMaxBytesWithoutProgress = 32u << 20;

// Demuxers that read other files, playlists, manifests, image sequences or network streams.
constexpr std::array<std::string_view, 16> kRefusedDemuxers = {
    "concat", "hls", "applehttp",  "dash",   "imf",        "sdp",
    "rtsp",   "rtp", "ffmetadata", "image2", "image2pipe", "webm_dash_manifest",
    "lavfi",  "tee", "mpjpeg",     "srtp"};

void silenceLibraryLogging() {
  static std::once_flag once;
  std::call_once(once, [] {
    // FFmpeg would write to the terminal that a console program draws on.
    av_log_set_level(AV_LOG_QUIET);
  });
}

int readPacket(void* opaque, uint8_t* buffer, int size) noexcept {
  auto* state = static_cast<MediaFile::IoState*>(opaque);
  if (state->bytesSinceProgress > kMaxBytesWithoutProgress) return AVERROR_EXIT;
  const long got = readLocalFile(state->fd, buffer, static_cast<unsigned long>(size));
  if (got < 0) return AVERROR(errno);
  if (got == 0) return AVERROR_EOF;
  state->bytesSinceProgress += static_cast<uint64_t>(got);
  return static_cast<int>(got);
}

int64_t seekFile(void* opaque, int64_t offset, int whence) noexcept {
  const int fd = static_cast<MediaFile::IoState*>(opaque)->fd;
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return AVERROR(errno);
    return info.st_size;
  }
  whence &= ~AVSEEK_FORCE;
  const off_t at = ::lseek(fd, offset, whence);
  return at < 0 ? AVERROR(errno) : at;
}

// Nested opens (playlists, references to other files) are never allowed.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) noexcept {
  return AVERROR(EPERM);
}

// Probes the file's first bytes, small buffer first: most files are recognised from 4 KB, and
// scanning probes cost in proportion to the buffer. FFmpeg's own probing reads through the
// I/O context in more rounds, which costs more than the rest of opening a file for its tags.
const AVInputFormat* probeBytes(const unsigned char* bytes, int size, const std::string& path) {
  AVProbeData probe{};
  probe.filename = path.c_str();
  probe.buf = const_cast<unsigned char*>(bytes);
  probe.buf_size = size;
  probe.mime_type = "";
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  return score > AVPROBE_SCORE_RETRY ? format : nullptr;
}

// The demuxer for a file whose first bytes name its container beyond doubt, the answer
// FFmpeg's probing gives them with its highest score; null for anything else (MP3 and its ID3
// tag among them), which the probes then take.
const AVInputFormat* formatBySignature(const unsigned char* bytes, ssize_t size) {
  const auto starts = [&](std::string_view at0, std::size_t offset = 0) {
    return static_cast<std::size_t>(size) >= offset + at0.size() &&
           std::memcmp(bytes + offset, at0.data(), at0.size()) == 0;
  };
  // An Ogg page header of version 0, or a FLAC stream whose first block is a 34-byte
  // STREAMINFO.
  if (starts(std::string_view("OggS\0", 5)) && size > 5 && bytes[5] <= 7) {
    return av_find_input_format("ogg");
  }
  if (starts("fLaC") && starts(std::string_view("\0\0\0\x22", 4), 4)) {
    return av_find_input_format("flac");
  }
  return nullptr;
}

const AVInputFormat* quickProbe(int fd, const std::string& path) {
  constexpr int kSmall = 4096;
  constexpr int kLarge = 16384;
  // Zero-initialised: FFmpeg wants zeroed padding after the probed bytes. On the heap, so that
  // opening a file needs little stack on the caller's thread.
  std::vector<unsigned char> large(kLarge + AVPROBE_PADDING_SIZE, 0);
  const ssize_t got = ::pread(fd, large.data(), kLarge, 0);
  if (got <= 0) return nullptr;
  if (const AVInputFormat* format = formatBySignature(large.data(), got)) return format;
  if (got > kSmall) {
    std::vector<unsigned char> small(kSmall + AVPROBE_PADDING_SIZE, 0);
    std::copy_n(large.begin(), kSmall, small.begin());
    if (const AVInputFormat* format = probeBytes(small.data(), kSmall, path)) return format;
  }
  return probeBytes(large.data(), static_cast<int>(got), path);
}

FMOD_RESULT resultForAvError(int error) {
  if (error == AVERROR(ENOMEM)) return FMOD_ERR_MEMORY;
  if (error == AVERROR(EIO)) return FMOD_ERR_FILE_BAD;
  return FMOD_ERR_FORMAT;
}

}  // namespace

MediaFile::MediaFile(const std::string& path) {
  silenceLibraryLogging();
  io_state_.fd = openLocalFile(path);
  try {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) throw SoundError(FMOD_ERR_MEMORY, "I/O buffer");
    io_.reset(
        avio_alloc_context(buffer, kIoBufferSize, 0, &io_state_, readPacket, nullptr, seekFile));
    if (!io_) {
      av_free(buffer);
      throw SoundError(FMOD_ERR_MEMORY, "I/O context");
    }

    openDemuxer(path);
  } catch (...) {
    format_.reset();
    io_.reset();
    ::close(io_state_.fd);
    throw;
  }
}

void MediaFile::openDemuxer(const std::string& path) {
  const AVInputFormat* input = quickProbe(io_state_.fd, path);
  int error = 0;
  if (!input) {
    error = av_probe_input_buffer2(io_.get(), &input, path.c_str(), nullptr, 0, 0);
    if (error < 0 || !input) throw SoundError(resultForAvError(error), "unknown format");
  }
  for (std::string_view refused : kRefusedDemuxers) {
    if (refused == input->name) throw SoundError(FMOD_ERR_FORMAT, "refused container");
  }
  if (input->flags & AVFMT_NOFILE) throw SoundError(FMOD_ERR_FORMAT, "not a file format");

  AVFormatContext* context = avformat_alloc_context();
  if (!context) throw SoundError(FMOD_ERR_MEMORY, "format context");
  context->pb = io_.get();
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  context->io_open = refuseNestedOpen;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // The name only serves as a hint for the demuxer; the data comes through io_.
  error = avformat_open_input(&context, path.c_str(), input, &options);
  av_dict_free(&options);
  if (error < 0) throw SoundError(resultForAvError(error), "unreadable container");
  format_.reset(context);

  audioIndex_ = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audioIndex_ < 0) {
    // Without stream info FFmpeg may not rank a stream whose parameters are still open.
    for (unsigned i = 0; i < context->nb_streams && audioIndex_ < 0; ++i) {
      if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        audioIndex_ = static_cast<int>(i);
      }
    }
  }
  if (audioIndex_ < 0) throw SoundError(FMOD_ERR_FORMAT, "no audio stream");
  noteProgress();
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (static_cast<int>(i) != audioIndex_) context->streams[i]->discard = AVDISCARD_ALL;
  }
}

void MediaFile::restart(const std::string& path) {
  format_.reset();
  audioIndex_ = -1;
  if (avio_seek(io_.get(), 0, SEEK_SET) < 0) throw SoundError(FMOD_ERR_FILE_COULDNOTSEEK, path);
  openDemuxer(path);
}

MediaFile::~MediaFile() {
  format_.reset();
  io_.reset();
  if (io_state_.fd >= 0) ::close(io_state_.fd);
}

void MediaFile::completeStreamInfo() {
  const AVCodecParameters* parameters = audioStream()->codecpar;
  if (parameters->codec_id != AV_CODEC_ID_NONE && parameters->sample_rate > 0 &&
      parameters->ch_layout.nb_channels > 0) {
    return;
  }
  const int error = avformat_find_stream_info(format_.get(), nullptr);
  if (error < 0) throw SoundError(resultForAvError(error), "stream parameters");
}

}  // namespace lirovanto::sound
