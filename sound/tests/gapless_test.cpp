// gapless_test.cpp: channels queued after one another (FMOD_Channel_QueueSound) as the WAV
// output records them: WAV and FLAC pieces of one source come out as that source sample for
// sample; the lossy formats, with their encoder delay and padding trimmed, keep the length and
// leave no click at the seams; a queued channel ends unheard with the one it follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fixtures.h"
#include "gapless_fixture.h"

using namespace lirovanto::sound::testing;

namespace {

class GaplessTest : public ::testing::Test {
 protected:
  ScratchFolder dir{"gapless"};
};

TEST_F(GaplessTest, WavPiecesFollowSampleForSample) {
  const Pcm source = indexedPcm(1.0);
  const auto files = writePieces(dir, source, {12345, 30001}, ".wav", {});
  ASSERT_EQ(files.size(), 3u);
  const Pcm played = playQueued(dir / "out.wav", files);

  EXPECT_EQ(frameOrderProblem(played, source.frames()), "");
}

// Each row: a format, how it is encoded, and how exactly its pieces join up again.
struct FormatCase {
  const char* extension;
  std::vector<std::string> encoder;
  bool exact;              // lossless: the very samples of the source
  size_t lengthTolerance;  // frames the whole may differ from the source
  int stepFactor;          // a seam may step this many times the tone's largest step
};

TEST_F(GaplessTest, ToneSplitIntoThreeFilesPlaysWithoutGapOrClick) {
  if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg encodes the pieces";
  // Each lossy piece is encoded on its own, without its neighbours: near a cut, its encoder
  // leaves an error of up to about a sixth of the tone's amplitude (FFmpeg's own decoding of
  // the same files shows it), a step of three times the tone's. A gap steps by up to the
  // whole amplitude, 16 times the tone's step, and changes the length.
  const FormatCase cases[] = {
      {".wav", {}, true, 0, 1},
      {".flac", {}, true, 0, 1},
      // The MP3 encoder's delay and padding are stated in its LAME/Xing header.
      {".mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, false, 2, 4},
      // Ogg Vorbis and Opus state their exact lengths in the granule positions; Opus is
      // decoded at 48 kHz and resampled, so each piece may round by a frame or two.
      {".ogg", {"-c:a", "libvorbis", "-q:a", "6"}, false, 2, 4},
      {".opus", {"-c:a", "libopus", "-b:a", "128k"}, false, 6, 4},
  };
  const Pcm source = sinePcm(3.0, kToneHz, kToneAmplitude);
  const std::vector<size_t> cuts = {kRate + 123, 2 * kRate - 77};
  for (const FormatCase& format : cases) {
    SCOPED_TRACE(format.extension);
    const auto files = writePieces(dir, source, cuts, format.extension, format.encoder);
    ASSERT_EQ(files.size(), 3u);
    const Pcm played = playQueued(dir / (std::string("out") + format.extension + ".wav"), files);
    const SeamReport report = judgeSeams(source, played, cuts);

    ASSERT_TRUE(report.heard) << "nothing was played";
    EXPECT_LE(static_cast<size_t>(std::llabs(report.lengthDifference)), format.lengthTolerance)
        << "frames played " << report.lengthDifference << " off the source's length";
    EXPECT_LE(report.largestSeamStep, report.largestSourceStep * format.stepFactor)
        << "a click at a seam: a step of " << report.largestSeamStep << " where the tone moves by "
        << report.largestSourceStep << " at most";
    if (format.exact) {
      EXPECT_EQ(report.samplesDiffering, 0u);
    }
  }
}

TEST_F(GaplessTest, AQueuedChannelEndsUnheardWhenTheOneBeforeIsReleasedFirst) {
  const std::string first = dir / "first.wav";
  const std::string second = dir / "second.wav";
  writeWav(first, sinePcm(1.0, 440, 0.5));
  writeWav(second, sinePcm(1.0, 880, 0.5));
  const std::string recorded = dir / "out.wav";
  {
    AudioSystem audio("wav:" + recorded);
    ASSERT_EQ(audio.initResult(), FMOD_OK);
    FMOD_SOUND* before = audio.open(first);
    FMOD_SOUND* after = audio.open(second);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    FMOD_CHANNEL* playing = audio.play(before, true);
    ASSERT_NE(playing, nullptr);
    FMOD_CHANNEL* queued = nullptr;
    ASSERT_EQ(FMOD_Channel_QueueSound(playing, after, &queued), FMOD_OK);
    EXPECT_TRUE(isPlaying(queued));  // waiting counts as playing
    EXPECT_EQ(positionOf(queued), 0u);

    ASSERT_EQ(FMOD_Sound_Release(before), FMOD_OK);
    EXPECT_TRUE(eventually([&] { return !isPlaying(queued); })) << "the queued channel played on";
  }
  const Pcm played = readWav(recorded);
  EXPECT_TRUE(std::all_of(played.samples.begin(), played.samples.end(),
                          [](int16_t sample) { return sample == 0; }));
}

TEST_F(GaplessTest, QueueingRefusesBadHandlesAndTakesTheVolumeOfTheChannelBefore) {
  const std::string file = dir / "tone.wav";
  writeWav(file, sinePcm(0.5, 440, 0.5));
  AudioSystem audio("null");
  ASSERT_EQ(audio.initResult(), FMOD_OK);
  FMOD_SOUND* sound = audio.open(file);
  FMOD_SOUND* next = audio.open(file);
  FMOD_CHANNEL* channel = audio.play(sound, true);
  ASSERT_NE(channel, nullptr);
  ASSERT_EQ(FMOD_Channel_SetVolume(channel, 0.25f), FMOD_OK);

  FMOD_CHANNEL* queued = nullptr;
  EXPECT_EQ(FMOD_Channel_QueueSound(nullptr, next, &queued), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_QueueSound(channel, nullptr, &queued), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_QueueSound(channel, next, nullptr), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(queued, nullptr);
  ASSERT_EQ(FMOD_Channel_QueueSound(channel, next, &queued), FMOD_OK);
  float volume = 0;
  ASSERT_EQ(FMOD_Channel_GetVolume(queued, &volume), FMOD_OK);
  EXPECT_EQ(volume, 0.25f);
}

}  // namespace
