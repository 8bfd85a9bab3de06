// media_file.h: opens a name strictly as a local regular file and reads its container header
// through FFmpeg, with no protocol, URL or nested file ever opened.
#pragma once

#include <cstdint>
#include <string>

#include "av_ptr.h"

namespace lirovanto::sound {

class MediaFile {
 public:
  // Throws SoundError: FILE_NOTFOUND, FILE_ACCESS, FILE_NOTREGULAR, FILE_BAD, FORMAT, MEMORY.
  explicit MediaFile(const std::string& path);
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  AVFormatContext* format() const noexcept { return format_.get(); }
  AVStream* audioStream() const noexcept { return format_->streams[audioIndex_]; }
  int audioIndex() const noexcept { return audioIndex_; }
  // Reads the file again from its start, as if just opened, without opening it again.
  void restart(const std::string& path);
  // Fills in codec parameters the header left open, by reading the first packets.
  void completeStreamInfo();
  // Call after each packet: reading far without finding one (a huge file of zeros or
  // garbage) makes reads fail instead of scanning on for minutes.
  void noteProgress() noexcept { io_state_.bytesSinceProgress = 0; }
  int fd() const noexcept { return io_state_.fd; }

  struct IoState {
    int fd = -1;
    uint64_t bytesSinceProgress = 0;
  };

 private:
  void openDemuxer(const std::string& path);  // from the I/O context's current position

  IoState io_state_;
  AvioPtr io_;
  AvFormatPtr format_;
  int audioIndex_ = -1;
};

}  // namespace lirovanto::sound
