// sound_error.h: the exception that carries an audio API result code inside the library. It
// never leaves the library: the exported calls turn it into their return value.
#pragma once

#include <stdexcept>
#include <string>

#include "fmoderrors.h"

namespace lirovanto::sound {

class SoundError : public std::runtime_error {
 public:
  SoundError(FMOD_RESULT code, const std::string& what) : std::runtime_error(what), code_(code) {}
  FMOD_RESULT code() const noexcept { return code_; }

 private:
  FMOD_RESULT code_;
};

}  // namespace lirovanto::sound
