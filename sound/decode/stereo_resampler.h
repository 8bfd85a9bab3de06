// stereo_resampler.h: turns decoded audio of any rate, sample format and channel layout into
// the mixer's interleaved stereo float frames.
#pragma once

#include <cstdint>
#include <vector>

#include "../base/mix_format.h"
#include "av_ptr.h"

namespace lirovanto::sound {

// Throws SoundError (FORMAT) for a rate or channel count that only damaged data gives.
void checkPlausibleAudio(int sampleRate, int channels);

class StereoResampler {
 public:
  StereoResampler() = default;
  ~StereoResampler();
  StereoResampler(const StereoResampler&) = delete;
  StereoResampler& operator=(const StereoResampler&) = delete;

  // Appends the converted frames of `samples` input samples to `out`. `input` holds one
  // pointer per plane (per channel for planar formats). Throws SoundError.
  void convert(const uint8_t* const* input, int samples, int sampleRate, AVSampleFormat format,
               const AVChannelLayout& layout, std::vector<float>& out);
  // Appends the frames held back for filtering: at the end of the audio, so that none of it
  // is lost. Throws SoundError.
  void drain(std::vector<float>& out);
  // Forgets the samples held back for filtering, as after a seek.
  void reset() noexcept { resampler_.reset(); }

 private:
  void setUp(int sampleRate, AVSampleFormat format, const AVChannelLayout& layout);
  // Runs the resampler on `samples` input samples (none: drains it) into `out`.
  void run(const uint8_t* const* input, int samples, std::vector<float>& out);

  SwrPtr resampler_;
  int rate_ = 0;
  int format_ = -1;
  AVChannelLayout layout_{};
};

}  // namespace lirovanto::sound
