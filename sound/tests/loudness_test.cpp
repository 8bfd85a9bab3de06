// loudness_test.cpp: levelling by ReplayGain: the arithmetic of gains and peaks, the tags each
// container carries them in, and the level a tagged file plays at.
#include <gtest/gtest.h>

#include <cmath>

#include "core/loudness.h"
#include "decode/decoder.h"
#include "fixtures.h"

using namespace lirovanto::sound::testing;
namespace sound = lirovanto::sound;
using sound::LoudnessMode;

namespace {

// Builds a SoundInfo that holds nothing but the given tags, so readReplayGain can be checked
// without encoding or reading a file.
sound::SoundInfo infoWith(std::vector<sound::TagEntry> tags) {
  sound::SoundInfo info;
  info.tags = std::move(tags);
  return info;
}

// Both parsers get the same text, because they differ in what they take: a gain may carry a unit
// or a minus sign, while a peak must be a bare number and not negative.
TEST(LoudnessArithmetic, TextsOfGainsAndPeaks) {
  struct Case {
    const char* text;
    std::optional<double> gain;
    std::optional<double> peak;
  };
  // Spaces around the number, a missing unit and either case of "dB" are accepted. Anything left
  // over after the unit refuses the whole text, so "3 dBA" does not pass as 3. "nan" is refused
  // although the C and C++ number parsers would read it.
  const Case cases[] = {
      {"-6.20 dB", -6.2, std::nullopt},
      {"+3.5 dB", 3.5, std::nullopt},
      {" 2.5 ", 2.5, 2.5},
      {"-0.00 db", 0.0, std::nullopt},
      {"0.988", 0.988, 0.988},
      {"-1", -1.0, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"loud", std::nullopt, std::nullopt},
      {"3 dBA", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Compares optionals, so a refused text (no value) is told apart from a gain of 0. "-0.00 db"
    // matches 0.0 because negative zero equals zero.
    EXPECT_EQ(sound::parseGainDb(c.text), c.gain);
    EXPECT_EQ(sound::parsePeak(c.text), c.peak);
  }
}

TEST(LoudnessArithmetic, FactorByModeWithFallbackAndPeakLimit) {
  // Each inner pair is a gain in dB and a peak, the track's first and then the album's; an empty
  // pair means that neither tag was there.
  const sound::ReplayGain both{{-6.0, 0.5}, {-12.0, 0.25}};
  const sound::ReplayGain trackOnly{{-6.0, std::nullopt}, {}};
  const sound::ReplayGain albumOnly{{}, {-12.0, std::nullopt}};
  // Both gains here ask for more than their peaks allow: 12 dB is a factor of about 3.98 but a
  // peak of 0.5 stops it at 1 / 0.5 = 2, and 6 dB is about 2.0 but a peak of 0.9 stops it at about
  // 1.11.
  const sound::ReplayGain loud{{12.0, 0.5}, {6.0, 0.9}};
  const sound::ReplayGain loudNoPeak{{12.0, std::nullopt}, {}};
  struct Case {
    const char* name;
    sound::ReplayGain gain;
    LoudnessMode mode;
    double factor;
    double preampDb = 0.0;
  };
  // The factor is 10 to the power of (gain + pre-amplification) / 20, with the limit applied last.
  // For -6 dB and a pre-amplification of 15 the sum is 9 dB, a factor of about 2.82, which the
  // track's peak of 0.5 cuts to 2.
  const Case cases[] = {
      {"off ignores the tags", both, LoudnessMode::off, 1.0},
      {"track gain", both, LoudnessMode::track, std::pow(10.0, -6.0 / 20)},
      {"album gain", both, LoudnessMode::album, std::pow(10.0, -12.0 / 20)},
      {"album mode falls back to the track", trackOnly, LoudnessMode::album,
       std::pow(10.0, -6.0 / 20)},
      {"track mode falls back to the album", albumOnly, LoudnessMode::track,
       std::pow(10.0, -12.0 / 20)},
      {"no values", {}, LoudnessMode::track, 1.0},
      {"a raise stops where the peak reaches full scale", loud, LoudnessMode::track, 2.0},
      {"the album's own peak limits the album gain", loud, LoudnessMode::album, 1.0 / 0.9},
      {"without a peak a raise is kept", loudNoPeak, LoudnessMode::track, std::pow(10.0, 0.6)},
      {"a pre-amplification adds to the gain", both, LoudnessMode::track, std::pow(10.0, -2.0 / 20),
       4.0},
      {"a negative one lowers it", both, LoudnessMode::album, std::pow(10.0, -15.0 / 20), -3.0},
      {"the peak limits a pre-amplified gain", both, LoudnessMode::track, 2.0, 15.0},
      {"off ignores a pre-amplification", both, LoudnessMode::off, 1.0, 6.0},
      {"so do untagged sounds", {}, LoudnessMode::track, 1.0, 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(sound::loudnessFactor(c.gain, c.mode, c.preampDb), c.factor, 1e-5);
  }
}

TEST(LoudnessArithmetic, R128GainsCountWhenNoReplayGainTagDoes) {
  // -1536/256 = -6 dB against -23 LUFS, that is -1 dB against ReplayGain's reference.
  const auto r128 =
      sound::readReplayGain(infoWith({{"R128_TRACK_GAIN", "-1536"}, {"R128_ALBUM_GAIN", "256"}}));
  // The album's value goes the same way: 256/256 = 1 dB, plus the 5 dB between the two references,
  // gives 6.
  EXPECT_EQ(r128.track.gainDb, -1.0);
  EXPECT_EQ(r128.album.gainDb, 6.0);
  // The R128 tag stands first in the list, so a reader that took the first match would answer -1
  // instead of -3.
  const auto both = sound::readReplayGain(
      infoWith({{"R128_TRACK_GAIN", "-1536"}, {"replaygain_track_gain", "-3.00 dB"}}));
  EXPECT_EQ(both.track.gainDb, -3.0);
  // R128 gains are whole numbers; a fraction must give no gain at all, not one made from the
  // digits before the point.
  const auto broken = sound::readReplayGain(infoWith({{"R128_TRACK_GAIN", "-1.5"}}));
  EXPECT_FALSE(broken.track.gainDb);
}

// ffmpeg's arguments that write the four ReplayGain values and an R128 track gain.
std::vector<std::string> replayGainTags(const std::string& trackGain) {
  // Only the track gain varies. The playback test counts on the fixed values too: the track peak
  // of 0.5 caps its raise, and the album gain of -9 dB sets its album level. Each "-metadata" must
  // stay directly before its own value.
  return {
      "-metadata", "REPLAYGAIN_TRACK_GAIN=" + trackGain, "-metadata", "REPLAYGAIN_TRACK_PEAK=0.5",
      "-metadata", "REPLAYGAIN_ALBUM_GAIN=-9.00 dB",     "-metadata", "REPLAYGAIN_ALBUM_PEAK=0.75"};
}

// The four values differ from one another, so a reader that mixes up track and album, or gain and
// peak, fails in any container.
TEST(LoudnessTags, EveryContainerCarriesTheValues) {
  ScratchFolder dir{"loudness"};
  const std::string tone = dir / "tone.wav";
  writeWav(tone, sinePcm(0.3, 440, 0.5));
  struct Case {
    const char* file;
    std::vector<std::string> codec;
  };
  const Case cases[] = {
      {"id3.mp3", {"-c:a", "libmp3lame"}},      // ID3v2 TXXX frames
      {"comments.flac", {"-c:a", "flac"}},      // Vorbis comments in FLAC
      {"comments.ogg", {"-c:a", "libvorbis"}},  // Vorbis comments in Ogg
      {"comments.opus", {"-c:a", "libopus"}},   // Opus comments
      {"ape.wv", {"-c:a", "wavpack"}},          // APEv2 items
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> arguments = c.codec;
    for (const std::string& tag : replayGainTags("-6.00 dB")) arguments.push_back(tag);
    const std::string path = dir / c.file;
    ASSERT_TRUE(encodeAudio(tone, path, arguments));
    const sound::ReplayGain gain = sound::readReplayGain(sound::readSoundInfo(path));
    // Exact comparison works because all four values have an exact binary form.
    EXPECT_EQ(gain.track.gainDb, -6.0);
    EXPECT_EQ(gain.track.peak, 0.5);
    EXPECT_EQ(gain.album.gainDb, -9.0);
    EXPECT_EQ(gain.album.peak, 0.75);
  }
  // An Opus file with only the R128 tag: -2560/256 = -10 dB, plus 5 dB for the reference, is -5.
  const std::string r128 = dir / "r128.opus";
  ASSERT_TRUE(encodeAudio(tone, r128, {"-c:a", "libopus", "-metadata", "R128_TRACK_GAIN=-2560"}));
  EXPECT_EQ(sound::readReplayGain(sound::readSoundInfo(r128)).track.gainDb, -5.0);
}

// The RMS of what a FLAC file of a 0.25 sine with `tags` plays at in `mode`, recorded.
double playedRms(const std::vector<std::string>& tags, int mode, float preampDb) {
  ScratchFolder dir{"loudness"};
  const std::string tone = dir / "tone.wav";
  writeWav(tone, sinePcm(0.5, 440, 0.25));
  std::vector<std::string> arguments = {"-c:a", "flac"};
  arguments.insert(arguments.end(), tags.begin(), tags.end());
  const std::string path = dir / "tagged.flac";
  // An RMS is never negative, so -1 marks a failed step and cannot pass for a level in the
  // caller's comparison.
  if (!encodeAudio(tone, path, arguments)) return -1;
  const std::string recorded = dir / "out.wav";
  {
    // The inner block ends the audio system before the recording is read back.
    AudioSystem audio("wav:" + recorded);
    // Mode and pre-amplification are set before the sound is opened and played, so the whole
    // recording is made under them.
    if (FMOD_System_SetLoudness(audio.get(), mode) != FMOD_OK) return -1;
    if (FMOD_System_SetLoudnessPreamp(audio.get(), preampDb) != FMOD_OK) return -1;
    FMOD_CHANNEL* channel = audio.play(audio.open(path));
    if (!eventually([&] { return !isPlaying(channel); })) return -1;
  }
  const Pcm pcm = readWav(recorded);
  // Measures the first 0.4 s of the 0.5 s tone, which leaves out its end. At 440 Hz that is 176
  // whole periods, so the RMS is the amplitude divided by the square root of 2.
  const auto frames = static_cast<size_t>(kRate * 4 / 10);
  if (pcm.frames() < frames) return -1;
  return rmsOf(pcm, 0, frames);
}

TEST(LoudnessPlayback, ATaggedFilePlaysAtItsLevelAndAnUntaggedOneUnchanged) {
  const double sine = 0.25 / std::sqrt(2.0);
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    int mode;
    double rms;
    float preampDb = 0.0f;
  };
  // Expected levels are the sine's RMS times 10 to the power of dB / 20: -6 dB gives the exponent
  // -0.3, the album's -9 dB gives -0.45, and -6 + 4 = -2 dB gives -0.1.
  const Case cases[] = {
      {"track gain", replayGainTags("-6.00 dB"), FMOD_LOUDNESS_TRACK, sine * std::pow(10, -0.3)},
      {"album gain", replayGainTags("-6.00 dB"), FMOD_LOUDNESS_ALBUM, sine * std::pow(10, -0.45)},
      {"off", replayGainTags("-6.00 dB"), FMOD_LOUDNESS_OFF, sine},
      // The tags' peak of 0.5 allows twice the level, not four times.
      {"raise held at the peak", replayGainTags("+12.00 dB"), FMOD_LOUDNESS_TRACK, sine * 2},
      {"no tags", {}, FMOD_LOUDNESS_ALBUM, sine},
      {"track gain and a pre-amplification", replayGainTags("-6.00 dB"), FMOD_LOUDNESS_TRACK,
       sine * std::pow(10, -0.1), 4.0f},
      {"no tags, no pre-amplification", {}, FMOD_LOUDNESS_TRACK, sine, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The closest two different levels in the table are more than 0.02 apart, so a tolerance of
    // 0.003 still tells the rows from one another.
    EXPECT_NEAR(playedRms(c.tags, c.mode, c.preampDb), c.rms, 0.003);
  }
}

TEST(LoudnessApi, RefusesUnknownModesAndHandles) {
  AudioSystem audio("null");
  EXPECT_EQ(FMOD_System_SetLoudness(audio.get(), 3), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(FMOD_System_SetLoudness(audio.get(), -1), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(FMOD_System_SetLoudness(nullptr, FMOD_LOUDNESS_OFF), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_System_SetLoudness(audio.get(), FMOD_LOUDNESS_TRACK), FMOD_OK);
  // NaN needs its own row: it compares false with every limit, so a check for "below the least or
  // above the most" alone would let it in.
  for (const float refused : {-15.5f, 15.5f, std::nanf("")}) {
    EXPECT_EQ(FMOD_System_SetLoudnessPreamp(audio.get(), refused), FMOD_ERR_INVALID_PARAM);
  }
  EXPECT_EQ(FMOD_System_SetLoudnessPreamp(nullptr, 0.0f), FMOD_ERR_INVALID_HANDLE);
  // Both ends of the range, -15 and 15 dB, are themselves allowed.
  for (const float taken : {-15.0f, 0.0f, 15.0f}) {
    EXPECT_EQ(FMOD_System_SetLoudnessPreamp(audio.get(), taken), FMOD_OK);
  }
}

}  // namespace
