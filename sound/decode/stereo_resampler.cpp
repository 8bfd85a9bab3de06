// stereo_resampler.cpp: one resampler context, set up again whenever the input changes.
#include "stereo_resampler.h"

#include <algorithm>

#include "../base/sound_error.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace lirovanto::sound {
namespace {

// Audio outside these bounds is damaged data; resampling from it would cost minutes.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;
constexpr AVChannelLayout kStereo = AV_CHANNEL_LAYOUT_STEREO;

}  // namespace

// Both rate bounds are inclusive: 1000 and 768000 pass, 999 throws, and so do 0 or 65 channels.
void checkPlausibleAudio(int sampleRate, int channels) {
  if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate || channels <= 0 ||
      channels > kMaxChannels) {
    throw SoundError(FMOD_ERR_FORMAT, "implausible sample rate or channel count");
  }
}

StereoResampler::~StereoResampler() { av_channel_layout_uninit(&layout_); }

// Keeps the current context while rate, format and layout all match, so the filter history carries
// over from one block to the next. A new context is built completely before a member changes, so a
// throw here leaves the old set-up in place.
void StereoResampler::setUp(int sampleRate, AVSampleFormat format, const AVChannelLayout& layout) {
  if (resampler_ && rate_ == sampleRate && format_ == format &&
      av_channel_layout_compare(&layout_, &layout) == 0) {
    return;
  }
  SwrContext* context = nullptr;
  AVChannelLayout outputLayout = kStereo;  // this FFmpeg wants non-const layouts
  AVChannelLayout inputLayout{};
  if (av_channel_layout_copy(&inputLayout, &layout) < 0) {
    throw SoundError(FMOD_ERR_MEMORY, "channel layout");
  }
  const int allocated = swr_alloc_set_opts2(&context, &outputLayout, AV_SAMPLE_FMT_FLT, kMixRate,
                                            &inputLayout, format, sampleRate, 0, nullptr);
  // Freed ahead of the checks below, so that no throw leaks it.
  av_channel_layout_uninit(&inputLayout);
  if (allocated < 0) throw SoundError(FMOD_ERR_MEMORY, "resampler");
  // Takes ownership now, so that a failing swr_init still frees the context.
  SwrPtr resampler(context);
  // Has to precede swr_init, which builds the mixing matrix from the options.
  if (layout.nb_channels == 1) {
    // A mono file plays at full level on both sides.
    av_opt_set_double(context, "center_mix_level", 1.0, 0);
  }
  if (swr_init(context) < 0) throw SoundError(FMOD_ERR_CODEC, "resampler set-up");
  resampler_ = std::move(resampler);
  rate_ = sampleRate;
  format_ = format;
  av_channel_layout_uninit(&layout_);
  av_channel_layout_copy(&layout_, &layout);
}

void StereoResampler::convert(const uint8_t* const* input, int samples, int sampleRate,
                              AVSampleFormat format, const AVChannelLayout& layout,
                              std::vector<float>& out) {
  checkPlausibleAudio(sampleRate, layout.nb_channels);
  setUp(sampleRate, format, layout);
  run(input, samples, out);
}

// Does nothing before the first convert or after a reset, when there is no context.
void StereoResampler::drain(std::vector<float>& out) {
  if (resampler_) run(nullptr, 0, out);
}

void StereoResampler::run(const uint8_t* const* input, int samples, std::vector<float>& out) {
  // An upper bound that counts held-back samples too. With 100 floats in out, a capacity of 512
  // stereo frames grows it to 1124; if 500 frames come out, the last resize cuts it to 1100.
  const int capacity = swr_get_out_samples(resampler_.get(), samples);
  if (capacity <= 0) return;
  const size_t base = out.size();
  out.resize(base + static_cast<size_t>(capacity) * kMixChannels);
  uint8_t* output[] = {reinterpret_cast<uint8_t*>(out.data() + base)};
  const int converted =
      swr_convert(resampler_.get(), output, capacity, const_cast<const uint8_t**>(input), samples);
  // A negative result counts as zero frames, which restores the old length.
  out.resize(base + static_cast<size_t>(std::max(converted, 0)) * kMixChannels);
}

}  // namespace lirovanto::sound
