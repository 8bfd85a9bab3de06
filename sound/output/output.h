// output.h: the contract between the mixer and an audio output, and the choice of output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lirovanto::sound {

// Every output takes interleaved stereo 16-bit frames at the mixer rate.
class Output {
 public:
  virtual ~Output() = default;
  // Hands frames to the device, waiting while its buffer is full (this is what paces the
  // mixer); after a rest it takes the device up again. False when the output has failed; the
  // mixer then keeps time on its own.
  virtual bool write(const int16_t* frames, size_t count) noexcept = 0;
  // Frames written but not heard yet.
  virtual uint64_t latencyFrames() noexcept { return 0; }
  // Nothing is to be played for now and what was written has been heard: the device may rest
  // (a sound server can then suspend its sink) until the next write. An output that can tell
  // it failed meanwhile calls `onFailure` then, from a thread of its own.
  virtual void rest(std::function<void()> onFailure) noexcept { (void)onFailure; }
  // False once the output knows it has failed (the next write would fail).
  virtual bool healthy() noexcept { return true; }
  // Frames per second the output consumes; 0 when it runs unpaced.
  virtual double framesPerSecond() const noexcept;
};

enum class OutputKind { Automatic, Pulse, Alsa, Null, Wav };

struct OutputSettings {
  OutputKind kind = OutputKind::Automatic;
  std::string wavPath;  // for OutputKind::Wav
  double speed = 1.0;   // null and WAV outputs: 1 keeps real time, 0 runs unpaced
};

// Reads LIROVANTO_AUDIO (auto|pulse|alsa|null|wav:PATH; unset means auto) and
// LIROVANTO_AUDIO_SPEED (a factor of at least 1 over real time for the null and WAV outputs,
// or "max" for no pacing; unset means 1). Throws SoundError(OUTPUT_INIT) on a value it does
// not understand, so that Init fails visibly.
OutputSettings outputSettingsFromEnvironment();

// Opens the output the settings name; Automatic tries pulse, then alsa.
// Throws SoundError(OUTPUT_INIT) when none works.
std::unique_ptr<Output> openOutput(const OutputSettings& settings);

std::unique_ptr<Output> openPulseOutput();                   // throws SoundError
std::unique_ptr<Output> openAlsaOutput();                    // throws SoundError
std::unique_ptr<Output> openNullOutput(double speed);        // never fails
std::unique_ptr<Output> openWavOutput(const std::string& path, double speed);  // throws

}  // namespace lirovanto::sound
