// pacer.h: keeps a writer of audio frames in step with the wall clock (times a speed factor),
// like a device with a buffer of `aheadFrames`: writes return at once while the buffer has
// room, and then wait until it is half empty, so the writer wakes up rarely.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace lirovanto::sound {

class Pacer {
 public:
  // Speed 0 never waits.
  Pacer(int rate, double speed, uint64_t aheadFrames = 0)
      : rate_(rate), speed_(speed), ahead_(aheadFrames) {}

  void wait(uint64_t frames) {
    if (speed_ <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (written_ == 0 || now - dueOf(written_) > std::chrono::milliseconds(200)) {
      // First call, or far behind (the machine stalled): start over instead of rushing.
      start_ = now;
      written_ = 0;
    }
    written_ += frames;
    if (written_ > consumedAt(now) + ahead_) {
      std::this_thread::sleep_until(dueOf(written_ > ahead_ / 2 ? written_ - ahead_ / 2 : 0));
    }
  }

  // The writer paused: the next frames start the timeline over.
  void restart() { written_ = 0; }

  // Frames written but not yet due: what a device would still hold.
  uint64_t buffered() const {
    if (speed_ <= 0) return 0;
    const uint64_t consumed = consumedAt(std::chrono::steady_clock::now());
    return written_ > consumed ? written_ - consumed : 0;
  }

 private:
  std::chrono::steady_clock::time_point dueOf(uint64_t frames) const {
    const double seconds = static_cast<double>(frames) / rate_ / speed_;
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds));
  }
  uint64_t consumedAt(std::chrono::steady_clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    return seconds <= 0 ? 0 : static_cast<uint64_t>(seconds * rate_ * speed_);
  }

  int rate_;
  double speed_;
  uint64_t ahead_;
  std::chrono::steady_clock::time_point start_{};
  uint64_t written_ = 0;
};

}  // namespace lirovanto::sound
