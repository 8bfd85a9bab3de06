// mix_format.h: the one audio format inside the library: decoders deliver it, the mixer sums
// in it and every output consumes it (as 16-bit samples).
#pragma once

namespace lirovanto::sound {

inline constexpr int kMixRate = 44100;
inline constexpr int kMixChannels = 2;

}  // namespace lirovanto::sound
