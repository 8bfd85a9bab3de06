// wav_output.cpp: an output that records everything played into a 16-bit stereo WAV file. The
// header's sizes are brought up to date after every write, so the file can be read at any time.
// In real time the file holds what a listener would hear: a rest is recorded as silence when it
// ends (at the next write, or when the output closes).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>

#include "../base/mix_format.h"
#include "../base/sound_error.h"
#include "output.h"
#include "pacer.h"

namespace lirovanto::sound {
namespace {

constexpr uint32_t kHeaderSize = 44;
constexpr size_t kSilenceFrames = kMixRate / 10;  // written at a time for a rest

void putLe(unsigned char* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool writeAll(int fd, const void* data, size_t size, off_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, bytes, size, offset);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += done;
    size -= static_cast<size_t>(done);
    offset += done;
  }
  return true;
}

class WavOutput final : public Output {
 public:
  WavOutput(const std::string& path, double speed) : pacer_(kMixRate, speed), speed_(speed) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd_ < 0) throw SoundError(FMOD_ERR_OUTPUT_INIT, "cannot create " + path);
    std::array<unsigned char, kHeaderSize> header{};
    std::memcpy(header.data(), "RIFF", 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    putLe(header.data() + 16, 16, 4);  // fmt chunk size
    putLe(header.data() + 20, 1, 2);   // PCM
    putLe(header.data() + 22, kMixChannels, 2);
    putLe(header.data() + 24, kMixRate, 4);
    putLe(header.data() + 28, kMixRate * kMixChannels * 2, 4);  // bytes per second
    putLe(header.data() + 32, kMixChannels * 2, 2);             // bytes per frame
    putLe(header.data() + 34, 16, 2);                           // bits per sample
    std::memcpy(header.data() + 36, "data", 4);
    if (!writeAll(fd_, header.data(), header.size(), 0) || !updateSizes()) {
      ::close(fd_);
      throw SoundError(FMOD_ERR_OUTPUT_INIT, "cannot write " + path);
    }
  }
  ~WavOutput() override {
    if (recordRest()) updateSizes();
    ::close(fd_);
  }

  bool write(const int16_t* frames, size_t count) noexcept override {
    if (!recordRest()) return false;
    pacer_.wait(count);
    return append(frames, count) && updateSizes();
  }
  void rest(std::function<void()>) noexcept override {
    pacer_.restart();
    if (speed_ == 1.0) restingSince_ = std::chrono::steady_clock::now();
  }
  double framesPerSecond() const noexcept override { return kMixRate * speed_; }

 private:
  bool append(const int16_t* frames, size_t count) {
    const size_t bytes = count * kMixChannels * sizeof(int16_t);
    if (dataBytes_ + bytes > UINT32_MAX - kHeaderSize)
      return true;  // the format's limit: stop recording
    if (!writeAll(fd_, frames, bytes, static_cast<off_t>(kHeaderSize + dataBytes_))) return false;
    dataBytes_ += bytes;
    return true;
  }
  // Writes the silence of a rest that has ended.
  bool recordRest() {
    if (!restingSince_) return true;
    const std::chrono::duration<double> rested = std::chrono::steady_clock::now() - *restingSince_;
    restingSince_.reset();
    static const std::array<int16_t, kSilenceFrames * kMixChannels> silence{};
    auto left = static_cast<uint64_t>(rested.count() * kMixRate);
    while (left > 0) {
      const size_t count = static_cast<size_t>(std::min<uint64_t>(left, kSilenceFrames));
      if (!append(silence.data(), count)) return false;
      left -= count;
    }
    return true;
  }

  bool updateSizes() {
    unsigned char riff[4];
    unsigned char data[4];
    putLe(riff, static_cast<uint32_t>(kHeaderSize - 8 + dataBytes_), 4);
    putLe(data, static_cast<uint32_t>(dataBytes_), 4);
    return writeAll(fd_, riff, 4, 4) && writeAll(fd_, data, 4, 40);
  }

  int fd_ = -1;
  uint64_t dataBytes_ = 0;
  Pacer pacer_;
  double speed_;
  std::optional<std::chrono::steady_clock::time_point> restingSince_;  // resting in real time
};

}  // namespace

std::unique_ptr<Output> openWavOutput(const OutputOptions& options) {
  return std::make_unique<WavOutput>(options.argument, options.speed);
}

}  // namespace lirovanto::sound
