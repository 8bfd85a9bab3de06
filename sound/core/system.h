// system.h: the audio system object behind an FMOD_SYSTEM handle: its output and mixer, which
// exist between a successful Init and Close.
// The order its locks may be taken in: sound/LOCKING.md.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "fmoderrors.h"
#include "loudness.h"
#include "mixer.h"

namespace lirovanto::sound {

class System {
 public:
  // Opens the output named by the environment and starts the mixer.
  FMOD_RESULT init(int maxChannels);
  // Stops every channel and closes the output; a system never initialised closes fine.
  void close();
  // The running mixer, or null before Init and after Close.
  std::shared_ptr<Mixer> mixer() const;
  // How sounds created from now on are levelled.
  LoudnessMode loudnessMode() const noexcept { return loudnessMode_.load(); }
  void setLoudnessMode(LoudnessMode mode) noexcept { loudnessMode_.store(mode); }
  // dB added to the tags' gain while levelling.
  double loudnessPreampDb() const noexcept { return loudnessPreampDb_.load(); }
  void setLoudnessPreampDb(double db) noexcept { loudnessPreampDb_.store(db); }

 private:
  mutable std::mutex mutex_;  // guards mixer_
  std::shared_ptr<Mixer> mixer_;
  std::atomic<LoudnessMode> loudnessMode_{LoudnessMode::off};
  std::atomic<double> loudnessPreampDb_{0.0};
};

}  // namespace lirovanto::sound
