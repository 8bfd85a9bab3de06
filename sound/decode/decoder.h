// decoder.h: streams a file as stereo float frames at the mixer's rate, with sample-accurate
// seeking. Memory stays bounded whatever the file's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "av_ptr.h"
#include "media_file.h"
#include "sound_info.h"

namespace lirovanto::sound {

inline constexpr int kMixRate = 44100;
inline constexpr int kMixChannels = 2;

class Decoder {
 public:
  // Opens the file and decodes its first audio, so that an undecodable file fails here. With
  // `info`, also reads the file's tags and length into it from the same opening.
  // Throws SoundError.
  explicit Decoder(const std::string& path, SoundInfo* info = nullptr);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Writes up to `frames` interleaved stereo frames; fewer only at the end of the audio (or
  // after an unrecoverable error, which counts as the end).
  size_t read(float* out, size_t frames) noexcept;
  bool finished() const noexcept { return finished_; }
  // Continues at `frame` (in mixer frames from the start). False, and finished, on failure.
  bool seek(uint64_t frame) noexcept;

 private:
  bool seekDemuxer(uint64_t frame);  // false when the container cannot seek there
  bool decodeMore();  // appends converted frames to pending_; false at the end
  bool receiveFrames();
  void convertFrame(const AVFrame& frame);
  void setUpResampler(const AVFrame& frame);
  int64_t frameStartSample(const AVFrame& frame) const;

  MediaFile file_;
  AvCodecContextPtr codec_;
  AvPacketPtr packet_;
  AvFramePtr frame_;
  SwrPtr resampler_;
  int resamplerRate_ = 0;
  int resamplerFormat_ = -1;
  AVChannelLayout resamplerLayout_{};

  std::vector<float> pending_;  // converted frames not handed out yet
  size_t pendingOffset_ = 0;    // in floats
  int64_t discardBeforeSample_ = -1;  // after a seek: source samples before this are dropped
  bool flushing_ = false;             // the demuxer is exhausted; draining the codec
  bool finished_ = false;
  unsigned consecutiveErrors_ = 0;
};

}  // namespace lirovanto::sound
