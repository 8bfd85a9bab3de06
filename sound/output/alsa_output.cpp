// alsa_output.cpp: plays through ALSA's default device. The device is used in non-blocking
// mode with bounded waits, so a device that stops answering fails a write instead of hanging.
// While it rests the device is stopped; the next write prepares it again. A drop stops it
// too, and the next write starts it at once (short of a full start threshold).
#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdarg>
#include <mutex>
#include <utility>

#include "../base/mix_format.h"
#include "../base/sound_error.h"
#include "output.h"

namespace lirovanto::sound {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kLatencyUs = 60000;
constexpr auto kWriteTimeout = 1s;
constexpr int kWaitMs = 50;

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaMessages() {
  static std::once_flag once;
  // ALSA would print to the terminal that a console program draws on.
  std::call_once(once, [] { snd_lib_error_set_handler(ignoreAlsaMessage); });
}

class AlsaOutput final : public Output {
 public:
  AlsaOutput() {
    silenceAlsaMessages();
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      throw SoundError(FMOD_ERR_OUTPUT_INIT, "alsa: no default device");
    }
    if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kMixChannels,
                           kMixRate, 1, kLatencyUs) < 0) {
      snd_pcm_close(pcm_);
      throw SoundError(FMOD_ERR_OUTPUT_INIT, "alsa: format refused");
    }
  }
  ~AlsaOutput() override { snd_pcm_close(pcm_); }

  bool write(const int16_t* frames, size_t count) noexcept override {
    if (resting_) {
      resting_ = false;
      if (snd_pcm_prepare(pcm_) < 0) return false;
    }
    auto deadline = std::chrono::steady_clock::now() + kWriteTimeout;
    while (count > 0) {
      const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, frames, count);
      if (written > 0) {
        frames += written * kMixChannels;
        count -= static_cast<size_t>(written);
        deadline = std::chrono::steady_clock::now() + kWriteTimeout;
        continue;
      }
      if (written == -EAGAIN || written == 0) {
        snd_pcm_wait(pcm_, kWaitMs);
      } else if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) {
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    if (std::exchange(startAtOnce_, false) && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) {
      snd_pcm_start(pcm_);
    }
    return true;
  }

  uint64_t drop() noexcept override {
    if (resting_) return 0;
    const uint64_t held = latencyFrames();
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) < 0) return held;  // the next write reports the failure
    startAtOnce_ = true;
    return held;
  }

  uint64_t latencyFrames() noexcept override {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
    return static_cast<uint64_t>(delay);
  }

  void rest(std::function<void()>) noexcept override {
    snd_pcm_drop(pcm_);
    resting_ = true;
  }

 private:
  snd_pcm_t* pcm_ = nullptr;
  bool resting_ = false;
  bool startAtOnce_ = false;  // dropped: the next write starts the device
};

}  // namespace

std::unique_ptr<Output> openAlsaOutput(const OutputOptions&) {
  return std::make_unique<AlsaOutput>();
}

}  // namespace lirovanto::sound
