// limiter.h: keeps the sum of the channels within full scale. Where the sum would go past it,
// a gain falls smoothly ahead of the peak (as far as the block shows it) and recovers slowly
// after; a sum within full scale with the gain at rest passes untouched, bit for bit.
#pragma once

#include <cstddef>
#include <vector>

namespace lirovanto::sound {

class Limiter {
 public:
  // Limits `frames` interleaved stereo frames of `mix` in place.
  void apply(float* mix, size_t frames);
  float gain() const { return gain_; }

 private:
  float gain_ = 1.0f;         // where the last block left the gain
  std::vector<float> needs_;  // per frame: the gain that frame allows at most
};

}  // namespace lirovanto::sound
