// null_output.cpp: an output that plays into nothing, keeping real time (or a multiple of it).
#include "../base/mix_format.h"
#include "output.h"
#include "pacer.h"

namespace lirovanto::sound {
namespace {

// Behaves like a device with a 1 s buffer: the mixer wakes up about twice a second
// (positions and ends stay exact: the playback clock carries on between wake-ups).
constexpr uint64_t kBufferFrames = kMixRate;

class NullOutput final : public Output {
 public:
  explicit NullOutput(double speed) : pacer_(kMixRate, speed, kBufferFrames), speed_(speed) {}

  bool write(const int16_t*, size_t count) noexcept override {
    pacer_.wait(count);
    return true;
  }
  uint64_t latencyFrames() noexcept override { return pacer_.buffered(); }
  uint64_t drop() noexcept override {
    const uint64_t held = pacer_.buffered();
    pacer_.restart();
    return held;
  }
  void rest(std::function<void()>) noexcept override { pacer_.restart(); }
  double framesPerSecond() const noexcept override { return kMixRate * speed_; }

 private:
  Pacer pacer_;
  double speed_;
};

}  // namespace

std::unique_ptr<Output> openNullOutput(const OutputOptions& options) {
  return std::make_unique<NullOutput>(options.speed);
}

}  // namespace lirovanto::sound
