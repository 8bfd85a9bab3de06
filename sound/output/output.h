// output.h: the contract between the mixer and an audio output, and the table of outputs that
// LIROVANTO_AUDIO chooses from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../base/mix_format.h"
#include "../base/wakeup.h"

namespace lirovanto::sound {

// What the mixer mixes in one pass when the output does not ask for more: 10 ms.
inline constexpr size_t kBlockFrames = kMixRate / 100;

// The most an output takes back of what it was written (see replaceable()); a channel keeps
// the frames it read for that long, to mix them again.
inline constexpr size_t kMostTakenBackFrames = kMixRate * 7 / 10;

// Every output takes interleaved stereo 16-bit frames at the mixer rate.
class Output {
 public:
  virtual ~Output() = default;
  // Hands frames to the device; an output that does not wait in framesWanted waits here while
  // its buffer is full (this is what paces the mixer). After a rest it takes the device up
  // again. False when the output has failed; the mixer then keeps time on its own.
  virtual bool write(const int16_t* frames, size_t count) noexcept = 0;
  // How many frames to mix next, at most `most`. An output that knows what its device asks for
  // waits until the device asks and answers that, so the mixer wakes once per request; a raise
  // of `wakeup` (a pause to be dropped) ends the wait with 0: look again. The other outputs
  // answer kBlockFrames at once and let write pace the mixer. Nothing when the output has
  // failed.
  virtual std::optional<size_t> framesWanted(size_t most, Wakeup& wakeup) noexcept {
    (void)wakeup;
    return std::min(most, kBlockFrames);
  }
  // Frames written but not heard yet.
  virtual uint64_t latencyFrames() noexcept { return 0; }
  // Throws away what was written and is still waiting to be played, so that the next write is
  // heard next; the number of frames thrown away (an output that holds nothing: 0).
  virtual uint64_t drop() noexcept { return 0; }
  // Frames at the end of what was written that the output can still take back: queued, and
  // far enough from being played that what replaces them is heard instead (at most
  // kMostTakenBackFrames). 0 when it cannot take anything back.
  virtual uint64_t replaceable() noexcept { return 0; }
  // Takes back the last `frames` written (at most replaceable()): the next writes replace
  // them, and framesWanted asks for them at once.
  virtual void takeBack(uint64_t frames) noexcept { (void)frames; }
  // Nothing is to be played for now and what was written has been heard: the device may rest
  // (a sound server can then suspend its sink) until the next write. An output that can tell
  // it failed meanwhile calls `onFailure` then, from a thread of its own or from sleep.
  virtual void rest(std::function<void()> onFailure) noexcept { (void)onFailure; }
  // While resting: waits until `wakeup` is raised. An output with a connection to look after
  // serves it meanwhile, and calls rest's `onFailure` when the connection fails.
  virtual void sleep(Wakeup& wakeup) noexcept { wakeup.wait(); }
  // False once the output knows it has failed (the next write would fail).
  virtual bool healthy() noexcept { return true; }
  // Frames per second the output consumes; 0 when it runs unpaced.
  virtual double framesPerSecond() const noexcept;
};

// What an output's factory is given.
struct OutputOptions {
  std::string argument;  // the text after "name:" in LIROVANTO_AUDIO (wav:PATH); else empty
  double speed = 1.0;    // null and WAV outputs: 1 keeps real time, 0 runs unpaced
};

// One output LIROVANTO_AUDIO can name. Adding an output is its file, its row in the table (in
// choose_output.cpp) and its source in CMake.
struct OutputRow {
  const char* name;    // as written in LIROVANTO_AUDIO
  bool takesArgument;  // written "name:ARGUMENT", with an argument that is not empty
  bool automatic;      // "auto" tries it; such rows are tried in the table's order
  // Opens the output. Throws SoundError(OUTPUT_INIT) when it cannot.
  std::unique_ptr<Output> (*open)(const OutputOptions& options);
};

struct OutputSettings {
  const OutputRow* row = nullptr;  // null means auto
  OutputOptions options;
};

// Reads LIROVANTO_AUDIO (auto, or a row's name; unset means auto) and LIROVANTO_AUDIO_SPEED (a
// factor of at least 1 over real time for the null and WAV outputs, or "max" for no pacing;
// unset means 1). Throws SoundError(OUTPUT_INIT) on a value it does not understand, so that
// Init fails visibly.
OutputSettings outputSettingsFromEnvironment();

// Opens the output the settings name; auto tries the automatic rows in order and fails with
// the last one's error. Throws SoundError(OUTPUT_INIT) when none works.
std::unique_ptr<Output> openOutput(const OutputSettings& settings);

// The names of the automatic outputs that open now (each is opened and closed again), in the
// table's order.
std::vector<std::string> automaticOutputsThatOpen();

}  // namespace lirovanto::sound
