// pacer.h: keeps a writer of audio frames in step with the wall clock (times a speed factor).
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace lirovanto::sound {

class Pacer {
 public:
  Pacer(int rate, double speed) : rate_(rate), speed_(speed) {}

  // Sleeps until `frames` more frames are due. Speed 0 never sleeps.
  void wait(uint64_t frames) {
    if (speed_ <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (paced_ == 0 || now - due() > std::chrono::milliseconds(200)) {
      // First call, or far behind (the machine stalled): start over instead of rushing.
      start_ = now;
      paced_ = 0;
    }
    paced_ += frames;
    std::this_thread::sleep_until(due());
  }

 private:
  std::chrono::steady_clock::time_point due() const {
    const double seconds = static_cast<double>(paced_) / rate_ / speed_;
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds));
  }

  int rate_;
  double speed_;
  std::chrono::steady_clock::time_point start_{};
  uint64_t paced_ = 0;
};

}  // namespace lirovanto::sound
