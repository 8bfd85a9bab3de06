// sound.cpp: a sound's decoder hand-over and channel list.
#include "sound.h"

namespace lirovanto::sound {

Sound::Sound(Handle system, std::string path, SoundInfo info, std::unique_ptr<Decoder> prepared)
    : system_(system),
      path_(std::move(path)),
      info_(std::move(info)),
      playable_(prepared != nullptr),
      prepared_(std::move(prepared)) {}

std::unique_ptr<Decoder> Sound::takeDecoder() {
  {
    std::lock_guard lock(mutex_);
    if (prepared_) return std::move(prepared_);
  }
  return openDecoder(path_);  // may throw; opened without holding the lock
}

bool Sound::addChannel(Handle channel) {
  std::lock_guard lock(mutex_);
  if (released_) return false;
  channels_.push_back(channel);
  return true;
}

std::vector<Handle> Sound::release() {
  std::unique_ptr<Decoder> unused;  // closed after the lock is given back
  std::lock_guard lock(mutex_);
  released_ = true;
  unused.swap(prepared_);
  return std::move(channels_);
}

}  // namespace lirovanto::sound
