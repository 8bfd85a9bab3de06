// limiter.cpp: a block-wise peak limiter with look-ahead inside the block.
#include "limiter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "../base/mix_format.h"

namespace lirovanto::sound {
namespace {

constexpr float kCeiling = 1.0f;                            // full scale
constexpr size_t kHoldFrames = kMixRate / 500;              // a peak's gain holds 2 ms ahead
constexpr float kAttackStep = 1.0f / (kMixRate / 500);      // falls by 1 over 2 ms at most
constexpr float kReleaseStep = 1.0f / (kMixRate * 3 / 10);  // rises by 1 over 300 ms

}  // namespace

void Limiter::apply(float* mix, size_t frames) {
  needs_.resize(frames);
  bool over = false;
  for (size_t frame = 0; frame < frames; ++frame) {
    float peak = 0;
    for (size_t side = 0; side < kMixChannels; ++side) {
      peak = std::max(peak, std::fabs(mix[frame * kMixChannels + side]));
    }
    needs_[frame] = peak > kCeiling ? kCeiling / peak : 1.0f;
    over = over || peak > kCeiling;
  }
  if (!over && gain_ == 1.0f) return;
  // Each frame takes the lowest gain of the frames just ahead, so that the gain is down
  // before a peak arrives instead of following the wave up to it (which flattens it).
  for (size_t frame = 0; frame < frames; ++frame) {
    const size_t end = std::min(frames, frame + kHoldFrames);
    needs_[frame] = *std::min_element(needs_.begin() + static_cast<std::ptrdiff_t>(frame),
                                      needs_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // Backwards: the gain starts to fall before the frame that needs it lower.
  for (size_t frame = frames; frame-- > 1;) {
    needs_[frame - 1] = std::min(needs_[frame - 1], needs_[frame] + kAttackStep);
  }
  // Forwards: it rises again no faster than the release allows.
  for (size_t frame = 0; frame < frames; ++frame) {
    gain_ = std::min(needs_[frame], gain_ + kReleaseStep);
    for (size_t side = 0; side < kMixChannels; ++side) mix[frame * kMixChannels + side] *= gain_;
  }
}

}  // namespace lirovanto::sound
