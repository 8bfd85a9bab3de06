// loudness.h: levelling by ReplayGain. A sound's gain and peak values come from its tags (ID3
// TXXX frames, Vorbis comments, APE items, the R128 gains of Opus files); the loudness mode of
// the system picks track or album values, and the result is one factor for every sample of
// the sound, lowered where the peak would otherwise clip.
#pragma once

#include <optional>
#include <string_view>

#include "../decode/sound_info.h"

namespace lirovanto::sound {

enum class LoudnessMode { off, track, album };

// The level values of one kind (track or album): a gain in dB and, when known, the peak
// (1.0 is full scale).
struct GainValues {
  std::optional<double> gainDb;
  std::optional<double> peak;
};

struct ReplayGain {
  GainValues track;
  GainValues album;
};

// "-6.20 dB", "+3 dB", "2.5": the number in dB; nothing when the text holds no number.
std::optional<double> parseGainDb(std::string_view text);
// "0.988": a peak of at least 0; nothing otherwise.
std::optional<double> parsePeak(std::string_view text);
// The ReplayGain values the tags name. Opus R128 gains (Q7.8 dB against -23 LUFS) count when
// no ReplayGain tag gives that value, raised by 5 dB to ReplayGain's reference level.
ReplayGain readReplayGain(const SoundInfo& info);
// The factor for the samples: 1 in mode off or without values; the mode's own values, else the
// other kind's, raised by preampDb; never more than 1 / peak.
float loudnessFactor(const ReplayGain& gain, LoudnessMode mode, double preampDb = 0.0);

}  // namespace lirovanto::sound
