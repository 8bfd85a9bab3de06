// system.cpp: Init and Close of the audio system. The output is opened and the mixer stopped
// without holding the system's lock.
#include "system.h"

#include "../base/sound_error.h"

namespace lirovanto::sound {

FMOD_RESULT System::init(int maxChannels) {
  if (mixer()) return FMOD_ERR_INITIALIZED;
  OutputSettings settings = outputSettingsFromEnvironment();
  std::unique_ptr<Output> output = openOutput(settings);
  auto mixer = std::make_shared<Mixer>(std::move(output), std::move(settings), maxChannels);
  std::lock_guard lock(mutex_);
  if (mixer_) return FMOD_ERR_INITIALIZED;  // another thread won; ours stops on leaving
  mixer_ = std::move(mixer);
  return FMOD_OK;
}

void System::close() {
  std::shared_ptr<Mixer> mixer;
  {
    std::lock_guard lock(mutex_);
    mixer.swap(mixer_);
  }
  // The mixer stops when its last user lets go (normally here).
}

std::shared_ptr<Mixer> System::mixer() const {
  std::lock_guard lock(mutex_);
  return mixer_;
}

}  // namespace lirovanto::sound
