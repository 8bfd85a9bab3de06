// loudness.cpp: ReplayGain values from tags and the factor they give.
#include "loudness.h"

#include <charconv>
#include <cmath>
#include <string>

namespace lirovanto::sound {
namespace {

// Opus R128 gains are relative to -23 LUFS, ReplayGain's reference is 5 dB louder.
constexpr double kR128ToReplayGainDb = 5.0;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // Blank text has to leave here: find_first_not_of gave npos, and substr would throw on that as a
  // start.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number at the start of Text (an optional sign, then digits), and what follows it.
std::optional<double> leadingNumber(std::string_view text, std::string_view& rest) {
  text = trimmed(text);
  // from_chars takes a minus sign but no plus, so "+3 dB" would fail without this.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan" as numbers; isfinite turns them away. On failure rest
  // keeps what the caller had in it.
  if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
  rest = trimmed(std::string_view(end, static_cast<size_t>(text.data() + text.size() - end)));
  return value;
}

std::optional<double> tagValue(const SoundInfo& info, const char* name,
                               std::optional<double> (*parse)(std::string_view)) {
  const TagEntry* tag = info.findTag(name, 0);
  return tag ? parse(tag->value) : std::nullopt;
}

// An R128 gain: a whole number of 1/256 dB.
std::optional<double> parseR128(std::string_view text) {
  std::string_view rest;
  const auto value = leadingNumber(text, rest);
  // Unlike parseGainDb, no unit may follow. "-1280" gives -1280 / 256 + 5 = 0 dB.
  if (!value || !rest.empty() || std::trunc(*value) != *value) return std::nullopt;
  return *value / 256.0 + kR128ToReplayGainDb;
}

GainValues readKind(const SoundInfo& info, const char* gainTag, const char* peakTag,
                    const char* r128Tag) {
  GainValues values{tagValue(info, gainTag, parseGainDb), tagValue(info, peakTag, parsePeak)};
  // Also reached when the ReplayGain tag is there but its text did not parse. The peak stays as
  // read above.
  if (!values.gainDb) values.gainDb = tagValue(info, r128Tag, parseR128);
  return values;
}

}  // namespace

std::optional<double> parseGainDb(std::string_view text) {
  std::string_view rest;
  const auto value = leadingNumber(text, rest);
  if (!value) return std::nullopt;
  // rest is already trimmed, so "-6.20 dB" and "-6.20dB" both leave "dB"; a bare number counts as
  // dB.
  if (!rest.empty() && rest != "dB" && rest != "db" && rest != "DB") return std::nullopt;
  return value;
}

std::optional<double> parsePeak(std::string_view text) {
  std::string_view rest;
  const auto value = leadingNumber(text, rest);
  if (!value || !rest.empty() || *value < 0) return std::nullopt;
  return value;
}

ReplayGain readReplayGain(const SoundInfo& info) {
  return {readKind(info, "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "R128_TRACK_GAIN"),
          readKind(info, "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK", "R128_ALBUM_GAIN")};
}

float loudnessFactor(const ReplayGain& gain, LoudnessMode mode, double preampDb) {
  if (mode == LoudnessMode::off) return 1.0f;
  const GainValues& wanted = mode == LoudnessMode::track ? gain.track : gain.album;
  const GainValues& other = mode == LoudnessMode::track ? gain.album : gain.track;
  // The gain alone decides, and the peak comes from the same kind, so track and album values never
  // mix. A kind with only a peak is passed over.
  const GainValues& used = wanted.gainDb ? wanted : other;
  if (!used.gainDb) return 1.0f;
  double factor = std::pow(10.0, (*used.gainDb + preampDb) / 20.0);
  // With +6 dB and a peak of 0.8, the factor 1.995 would take the peak to 1.596, so it becomes 1 /
  // 0.8 = 1.25. A peak above 1 lowers the sound even at 0 dB.
  if (used.peak && *used.peak > 0 && factor * *used.peak > 1.0) factor = 1.0 / *used.peak;
  return static_cast<float>(factor);
}

}  // namespace lirovanto::sound
