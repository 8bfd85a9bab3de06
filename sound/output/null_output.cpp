// null_output.cpp: an output that plays into nothing, keeping real time (or a multiple of it).
#include "../decode/decoder.h"
#include "output.h"
#include "pacer.h"

namespace lirovanto::sound {
namespace {

class NullOutput final : public Output {
 public:
  explicit NullOutput(double speed) : pacer_(kMixRate, speed), speed_(speed) {}

  bool write(const int16_t*, size_t count) noexcept override {
    pacer_.wait(count);
    return true;
  }
  bool skipsIdleTime() const noexcept override { return speed_ != 1.0; }

 private:
  Pacer pacer_;
  double speed_;
};

}  // namespace

std::unique_ptr<Output> openNullOutput(double speed) { return std::make_unique<NullOutput>(speed); }

}  // namespace lirovanto::sound
