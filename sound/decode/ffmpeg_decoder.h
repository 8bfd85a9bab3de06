// ffmpeg_decoder.h: the first decoder row: any format FFmpeg demuxes and decodes.
#pragma once

#include <cstdint>
#include <string>

#include "av_ptr.h"
#include "decoder.h"
#include "media_file.h"
#include "sound_info.h"
#include "stereo_resampler.h"

namespace lirovanto::sound {

class FfmpegDecoder final : public BufferedDecoder {
 public:
  // Opens the file and decodes its first audio. With `info`, also reads the file's tags and
  // length into it from the same opening. Throws SoundError.
  explicit FfmpegDecoder(const std::string& path, SoundInfo* info = nullptr);
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  bool seek(uint64_t frame) noexcept override;

 private:
  bool seekDemuxer(uint64_t frame);  // false when the container cannot seek there
  bool decodeMore() override;
  bool receiveFrames();
  void convertFrame(const AVFrame& frame);
  int64_t frameStartSample(const AVFrame& frame) const;

  MediaFile file_;
  AvCodecContextPtr codec_;
  AvPacketPtr packet_;
  AvFramePtr frame_;
  StereoResampler resampler_;

  int64_t discardBeforeSample_ = -1;  // after a seek: source samples before this are dropped
  bool flushing_ = false;             // the demuxer is exhausted; draining the codec
  unsigned consecutiveErrors_ = 0;
};

// The row's functions.
std::unique_ptr<Decoder> openFfmpegDecoder(const std::string& path, SoundInfo* info);
SoundInfo readFfmpegInfo(const std::string& path);

}  // namespace lirovanto::sound
