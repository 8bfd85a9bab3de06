// vorbis_decoder.h: the decoder row for Ogg Vorbis files FFmpeg refuses, read with the
// format's reference library.
#pragma once

#include <memory>
#include <string>

#include "decoder.h"
#include "sound_info.h"

namespace lirovanto::sound {

// Throw SoundError: FORMAT for a file that is not Ogg Vorbis, CODEC when no audio decodes.
std::unique_ptr<Decoder> openVorbisDecoder(const std::string& path, SoundInfo* info);
SoundInfo readVorbisInfo(const std::string& path);

}  // namespace lirovanto::sound
