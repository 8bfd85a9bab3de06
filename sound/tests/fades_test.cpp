// fades_test.cpp: what the WAV output records around the changes a listener would hear as
// clicks. Pause, resume, seek, volume and stop fade instead of jumping; channels summed past
// full scale are limited, not clipped, while a lone channel passes bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "fixtures.h"

using namespace lirovanto::sound::testing;

namespace {

constexpr double kToneHz = 440;
constexpr double kTonePeak = 0.5;

class FadesTest : public ::testing::Test {
 protected:
  // The last frame recorded so far is silent: a fade-out has been written to its end.
  bool endsQuiet() const {
    const Pcm pcm = readWav(recorded);
    return pcm.frames() > 0 && peakOf(pcm, pcm.frames() - 1, 1) < 0.002;
  }

  ScratchFolder dir{"fades"};
  std::string recorded = dir / "out.wav";
};

TEST_F(FadesTest, PauseResumeSeekVolumeAndStopNeverJump) {
  const std::string file = dir / "tone.wav";
  const Pcm tone = sinePcm(6.0, kToneHz, kTonePeak);
  writeWav(file, tone);
  {
    AudioSystem audio("wav:" + recorded, "4");
    ASSERT_EQ(audio.initResult(), FMOD_OK);
    FMOD_SOUND* sound = audio.open(file);
    FMOD_CHANNEL* channel = audio.play(sound);
    ASSERT_NE(channel, nullptr);
    const auto reach = [&](uint32_t ms) {
      return eventually([&] { return positionOf(channel) >= ms; });
    };
    ASSERT_TRUE(reach(300));
    ASSERT_EQ(FMOD_Channel_SetVolume(channel, 0.2f), FMOD_OK);
    ASSERT_TRUE(reach(600));
    ASSERT_EQ(FMOD_Channel_SetVolume(channel, 1.0f), FMOD_OK);
    ASSERT_TRUE(reach(900));
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 1), FMOD_OK);
    ASSERT_TRUE(eventually([&] { return endsQuiet(); })) << "the pause never faded out";
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
    ASSERT_TRUE(reach(1500));
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 4000, FMOD_TIMEUNIT_MS), FMOD_OK);
    ASSERT_TRUE(reach(4300));
    ASSERT_EQ(FMOD_Sound_Release(sound), FMOD_OK);
    ASSERT_TRUE(eventually([&] { return endsQuiet(); })) << "the stop never faded out";
  }
  const Pcm played = readWav(recorded);
  ASSERT_GT(played.frames(), static_cast<size_t>(kRate)) << "too little was played";
  // A fade of 5 ms adds a sixtieth of the tone's step at most; a cut or a jump steps by up to
  // the whole amplitude, 16 times the tone's step.
  const int toneStep = largestStep(tone, 0, tone.frames());
  EXPECT_LE(largestStep(played, 0, played.frames()), toneStep * 6 / 5)
      << "a click: the tone itself steps by " << toneStep << " at most";
}

// Each row: channels of the same slow sine started together, and what the sum must be.
struct MixCase {
  const char* what;
  int channels;
  double amplitude;  // of each channel, of full scale
  double hz;
  bool exact;  // the recording is the source, bit for bit
};

TEST_F(FadesTest, ASumPastFullScaleIsLimitedAndALoneChannelPassesUntouched) {
  const MixCase cases[] = {
      {"one channel at full scale", 1, 32767.0 / 32768.0, kToneHz, true},
      // 100 Hz: a period is a mixer block, so channels that start a few blocks apart are
      // still in phase and add up far past full scale.
      {"two channels at 0.8", 2, 0.8, 100, false},
  };
  for (const MixCase& mix : cases) {
    SCOPED_TRACE(mix.what);
    const std::string file = dir / "sine.wav";
    const Pcm source = sinePcm(1.0, mix.hz, mix.amplitude);
    writeWav(file, source);
    {
      AudioSystem audio("wav:" + recorded, "4");
      ASSERT_EQ(audio.initResult(), FMOD_OK);
      FMOD_SOUND* sound = audio.open(file);
      std::vector<FMOD_CHANNEL*> channels;
      for (int i = 0; i < mix.channels; ++i) channels.push_back(audio.play(sound, true));
      for (FMOD_CHANNEL* channel : channels) ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
      for (FMOD_CHANNEL* channel : channels) {
        ASSERT_TRUE(eventually([&] { return !isPlaying(channel); }));
      }
    }
    const Pcm played = readWav(recorded);
    ASSERT_GE(played.frames(), source.frames());
    if (mix.exact) {
      EXPECT_TRUE(std::equal(source.samples.begin(), source.samples.end(), played.samples.begin()))
          << "the mixer changed a lone channel";
      continue;
    }
    // Hard clipping would hold more than half of the samples at full scale; a limiter touches
    // it only at the peaks.
    size_t atFullScale = 0;
    for (const int16_t sample : played.samples) atFullScale += std::abs(int{sample}) >= 32767;
    EXPECT_LT(atFullScale, played.samples.size() / 20) << "the sum was clipped";
    EXPECT_GT(peakOf(played, 0, played.frames()), 0.95) << "limited far below full scale";
  }
}

}  // namespace
