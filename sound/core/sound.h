// sound.h: the object behind an FMOD_SOUND handle: its length and tags, the decoder prepared
// for playing, and the handles of the channels it plays on.
// The order its locks may be taken in: sound/LOCKING.md.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../decode/decoder.h"
#include "../decode/sound_info.h"
#include "handle_table.h"

namespace lirovanto::sound {

class Sound {
 public:
  // `prepared` is null for a sound opened only for its tags and length.
  Sound(Handle system, std::string path, SoundInfo info, std::unique_ptr<Decoder> prepared);

  Handle system() const noexcept { return system_; }
  bool playable() const noexcept { return playable_; }
  const SoundInfo& info() const noexcept { return info_; }  // never changes
  // The levelling factor of its channels, set once before the sound is handed out.
  float gain() const noexcept { return gain_; }
  void setGain(float gain) noexcept { gain_ = gain; }

  // The decoder for a new channel: the one opened by CreateSound, then fresh ones.
  std::unique_ptr<Decoder> takeDecoder();
  // Records a channel; false when the sound has been released meanwhile.
  bool addChannel(Handle channel);
  // Marks the sound released and hands back its channels' handles.
  std::vector<Handle> release();

 private:
  const Handle system_;
  const std::string path_;
  const SoundInfo info_;
  const bool playable_;
  float gain_ = 1.0f;

  std::mutex mutex_;  // guards prepared_, channels_ and released_
  std::unique_ptr<Decoder> prepared_;
  std::vector<Handle> channels_;
  bool released_ = false;
};

}  // namespace lirovanto::sound
