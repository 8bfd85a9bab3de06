// ramp.h: the short gain ramps that smooth every change a listener would otherwise hear as a
// click: pause, resume, stop, seek and volume changes glide over a few milliseconds.
#pragma once

#include <cstddef>

#include "../base/mix_format.h"

namespace lirovanto::sound {

// A full-scale change (silence to a gain of 1 or back) takes this long; smaller ones less.
inline constexpr size_t kRampFrames = kMixRate * 5 / 1000;  // 5 ms

// Adds `frames` interleaved frames of `in`, times a gain that moves from `level` toward
// `target` by 1/kRampFrames a frame, into `out`. The gain reached; a gain that has arrived
// stays exactly at `target`, so a channel at a steady gain of 1 passes bit for bit.
float mixRamped(float* out, const float* in, size_t frames, float level, float target);

// The gain a ramp from `level` toward `target` has reached after `frames` frames, as
// mixRamped moves it.
float rampedLevel(float level, float target, size_t frames);

// Frames a ramp from `level` to silence takes (at least 1).
size_t framesToSilence(float level);

}  // namespace lirovanto::sound
