// ramp.cpp: the gain ramps of the channels.
#include "ramp.h"

#include <cmath>

namespace lirovanto::sound {
namespace {

constexpr float kStep = 1.0f / kRampFrames;

float stepToward(float level, float target) {
  // Returning the target itself, not a sum near it, keeps the gain from overshooting and lets the
  // `level != target` tests end the ramp.
  if (std::fabs(target - level) <= kStep) return target;
  return level + (level < target ? kStep : -kStep);
}

}  // namespace

float mixRamped(float* out, const float* in, size_t frames, float level, float target) {
  size_t frame = 0;
  for (; frame < frames && level != target; ++frame) {
    level = stepToward(level, target);
    for (size_t side = 0; side < kMixChannels; ++side) {
      out[frame * kMixChannels + side] += in[frame * kMixChannels + side] * level;
    }
  }
  for (size_t i = frame * kMixChannels; i < frames * kMixChannels; ++i) out[i] += in[i] * level;
  return level;
}

float rampedLevel(float level, float target, size_t frames) {
  for (size_t frame = 0; frame < frames && level != target; ++frame) {
    level = stepToward(level, target);
  }
  return level;
}

size_t framesToSilence(float level) {
  // The small allowance keeps rounding in the division from adding a frame: 2.0004 steps give 2,
  // 2.5 give 3. A level of 0 gives 0 here and is raised to 1 below.
  const auto frames = static_cast<size_t>(std::ceil(level / kStep - 1e-3f));
  return frames > 0 ? frames : 1;
}

}  // namespace lirovanto::sound
