// pulse_test.cpp: the pulse and ALSA outputs against a real PulseAudio server that the test
// starts in a private runtime folder, with a null sink whose monitor is recorded by parec.
// The recording's first fragment is lost, so each check judges a window in its middle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/registry.h"
#include "fixtures.h"
#include "testsupport/SoundServer.h"

using namespace lirovanto::sound::testing;
using lirovanto::sound::Handle;
using lirovanto::sound::registry;
using lirovanto::testsupport::SoundServer;
using lirovanto::testsupport::startRecording;
using lirovanto::testsupport::stopProgram;
using namespace std::chrono_literals;

namespace {

constexpr double kTonePeak = 0.5;  // the fixtures' sine amplitude

// The level is the peak amplitude: under a heavily loaded machine the sound server may drop
// a few milliseconds, which would pull an average down but leaves the peak alone.
struct Window {
  double hz;
  double level;
};

constexpr size_t kSkip = kRate * 3 / 10;    // settling time after a change
constexpr size_t kJudged = kRate * 3 / 10;  // 300 ms

// Records the null sink's monitor with parec for the length of a test.
class Recorder {
 public:
  explicit Recorder(const std::string& folder)
      : path_(folder + "/capture.raw"), pid_(startRecording(path_, 2)) {}
  ~Recorder() { stopProgram(pid_); }
  size_t frames() const {
    struct stat info {};
    return stat(path_.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) / 4 : 0;
  }
  Pcm pcm() const { return readRawPcm(path_); }

  // The window after sound first arrives (parec and a fresh sink deliver silence at first).
  Window firstSound() {
    size_t start = 0;
    const bool arrived = eventually([&] {
      if (frames() < kSkip + kJudged) return false;
      const Pcm pcm = readRawPcm(path_);
      start = firstSoundFrame(pcm) + kSkip;
      return pcm.frames() >= start + kJudged;
    });
    EXPECT_TRUE(arrived) << "no sound reached the recording";
    return measure(start);
  }
  // The window after sound next arrives (playback resumed or started).
  Window soundAfterNow() {
    const size_t mark = frames();
    size_t start = 0;
    const bool arrived = eventually([&] {
      if (frames() < mark + kSkip + kJudged) return false;
      Pcm pcm = readRawPcm(path_);
      pcm.samples.erase(pcm.samples.begin(),
                        pcm.samples.begin() + static_cast<ptrdiff_t>(mark * 2));
      start = mark + firstSoundFrame(pcm) + kSkip;
      return mark + pcm.frames() >= start + kJudged;
    });
    EXPECT_TRUE(arrived) << "no sound reached the recording";
    return measure(start);
  }
  // The window a little after the recording's current end: what a change just made sounds like.
  Window afterNow() {
    const size_t start = frames() + kSkip;
    EXPECT_TRUE(eventually([&] { return frames() >= start + kJudged; }));
    return measure(start);
  }

 private:
  Window measure(size_t start) const {
    const Pcm pcm = readRawPcm(path_);
    return Window{frequencyOf(pcm, start, kJudged), peakOf(pcm, start, kJudged)};
  }

  std::string path_;
  pid_t pid_;
};

// A fresh null sink may take most of a second before it consumes a new stream; wait until
// the channel is audibly under way.
void waitUntilHeard(FMOD_CHANNEL* channel) {
  ASSERT_TRUE(eventually([&] { return positionOf(channel) >= 200; }));
}

class PulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveProgram("pulseaudio") || !haveProgram("parec")) {
      GTEST_SKIP() << "pulseaudio is not installed";
    }
    server = std::make_unique<SoundServer>();
    ASSERT_TRUE(server->started()) << "the test's PulseAudio server did not start";
    tone = server->folder() + "/tone.wav";
    writeWav(tone, sinePcm(6.0, 440, 0.5));
  }
  // A system on `output`. On a heavily loaded machine the test's own server has been seen to
  // turn away a client now and then; each refusal is reported, and only a lasting one fails.
  std::unique_ptr<AudioSystem> connect(const char* output) const {
    for (int attempt = 1;; ++attempt) {
      auto audio = std::make_unique<AudioSystem>(output, "1");
      if (audio->initResult() == FMOD_OK || attempt == 3) return audio;
      std::printf("%s: attempt %d to reach the server failed (%d)\n", output, attempt,
                  audio->initResult());
      std::printf("%s\n", server->report().c_str());
      std::this_thread::sleep_for(1s);
    }
  }

  std::unique_ptr<SoundServer> server;
  std::string tone;
};

TEST_F(PulseTest, PulseOutputPlaysAtLevelPausesScalesAndSeeks) {
  const auto system = connect("pulse");
  AudioSystem& audio = *system;
  ASSERT_EQ(audio.initResult(), FMOD_OK);
  Recorder recorder(server->folder());
  FMOD_SOUND* sound = audio.open(tone);
  FMOD_CHANNEL* channel = audio.play(sound);
  ASSERT_NE(channel, nullptr);

  const Window full = recorder.firstSound();
  EXPECT_NEAR(full.hz, 440, 8);
  EXPECT_NEAR(full.level, kTonePeak, kTonePeak * 0.1);

  ASSERT_EQ(FMOD_Channel_SetVolume(channel, 0.5f), FMOD_OK);
  const Window half = recorder.afterNow();
  EXPECT_NEAR(half.hz, 440, 8);
  EXPECT_NEAR(half.level, full.level / 2, full.level / 2 * 0.1);

  ASSERT_EQ(FMOD_Channel_SetPaused(channel, 1), FMOD_OK);
  const uint32_t pausedAt = positionOf(channel);
  EXPECT_LT(recorder.afterNow().level, 0.002);
  EXPECT_EQ(positionOf(channel), pausedAt);
  EXPECT_TRUE(isPlaying(channel));
  ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
  EXPECT_NEAR(recorder.soundAfterNow().level, full.level / 2, full.level / 2 * 0.1);
  FMOD_Sound_Release(sound);

  // Tones of 300, 500, 700, 900 and 1100 Hz, one second each; 2.1 s lies in the 700 Hz one.
  Pcm steps;
  for (int step = 0; step < 5; ++step) {
    const Pcm piece = sinePcm(1.0, 300.0 + 200.0 * step, 0.5);
    steps.samples.insert(steps.samples.end(), piece.samples.begin(), piece.samples.end());
  }
  const std::string stepsPath = server->folder() + "/steps.wav";
  writeWav(stepsPath, steps);
  sound = audio.open(stepsPath);
  channel = audio.play(sound, true);
  ASSERT_EQ(FMOD_Channel_SetPosition(channel, 2100, FMOD_TIMEUNIT_MS), FMOD_OK);
  ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
  EXPECT_GE(positionOf(channel), 2100u);
  const Window sought = recorder.afterNow();
  EXPECT_NEAR(sought.hz, 700, 10);
  EXPECT_NEAR(sought.level, kTonePeak, kTonePeak * 0.1);
}

// The server's queue is longer than a change may wait: a volume change replaces what is queued,
// and is heard at once. Where the new level takes over, the tone runs on without a click.
TEST_F(PulseTest, VolumeChangesAreHeardAtOnceWithoutAClick) {
  const auto system = connect("pulse");
  AudioSystem& audio = *system;
  ASSERT_EQ(audio.initResult(), FMOD_OK);
  Recorder recorder(server->folder());
  FMOD_CHANNEL* channel = audio.play(audio.open(tone));
  ASSERT_NE(channel, nullptr);
  const Window full = recorder.firstSound();
  const Pcm start = recorder.pcm();
  const size_t sound = firstSoundFrame(start) + kSkip;
  const int toneStep = largestStep(start, sound, sound + kRate / 10);
  ASSERT_GT(toneStep, 0);

  for (const double volume : {0.5, 1.0, 0.25}) {
    SCOPED_TRACE(volume);
    const size_t mark = recorder.frames();
    ASSERT_EQ(FMOD_Channel_SetVolume(channel, static_cast<float>(volume)), FMOD_OK);
    const Window after = recorder.afterNow();
    EXPECT_NEAR(after.level, full.level * volume, full.level * volume * 0.1);
    // The take-over lies between the call and the window judged.
    EXPECT_LE(largestStep(recorder.pcm(), mark, mark + kSkip), toneStep * 3 / 2)
        << "a click where the new level took over";
  }
}

TEST_F(PulseTest, AlsaAndAutomaticOutputsReachTheServer) {
  Recorder recorder(server->folder());
  for (const char* output : {"alsa", "auto"}) {
    SCOPED_TRACE(output);
    const auto system = connect(output);
    AudioSystem& audio = *system;
    ASSERT_EQ(audio.initResult(), FMOD_OK);
    FMOD_CHANNEL* channel = audio.play(audio.open(tone));
    ASSERT_NE(channel, nullptr);
    waitUntilHeard(channel);
    // The first output meets a recording that is still starting.
    const Window heard =
        std::string(output) == "alsa" ? recorder.firstSound() : recorder.afterNow();
    EXPECT_NEAR(heard.hz, 440, 8);
    EXPECT_NEAR(heard.level, kTonePeak, kTonePeak * 0.1);
    EXPECT_TRUE(isPlaying(channel));
  }
}

double framesToMs(int64_t frames) { return static_cast<double>(frames) * 1000.0 / kRate; }

// A busy machine may make the capture lose a few milliseconds of sound (a sound server running
// short), never add any.
constexpr double kCaptureLossMs = 40.0;

// What the output of `audio` holds and has yet to play, as it last reported it, in frames.
int64_t queuedFrames(const AudioSystem& audio) {
  const auto system = registry().systems.find(reinterpret_cast<Handle>(audio.get()));
  const auto mixer = system ? system->mixer() : nullptr;
  return mixer ? static_cast<int64_t>(mixer->clock()->aheadNow()) : 0;
}

// Pause and stop end the sound where the position stands, through either output: the queue is
// dropped and only the short fade-out follows. The paused track then goes on without losing or
// repeating anything. What may follow the position is bounded by what the output holds as it
// plays (the most it reported before the call): played out, nearly all of that would follow
// (the capture and the output's clock blur the edges a little), so less than two thirds of it
// must; for a stop, the time the test took from reading the position to the call comes on
// top. How many milliseconds actually follow is fades_bench's to measure.
TEST_F(PulseTest, PauseAndStopEndTheSoundWhereThePositionStops) {
  const std::string shortTone = server->folder() + "/short.wav";
  writeWav(shortTone, sinePcm(2.0, 440, 0.5));
  for (const char* output : {"pulse", "alsa"}) {
    const auto system = connect(output);
    AudioSystem& audio = *system;
    ASSERT_EQ(audio.initResult(), FMOD_OK) << output;
    for (const bool stop : {false, true}) {
      const std::string what = std::string(output) + (stop ? " stop" : " pause");
      SCOPED_TRACE(what);
      const Recorder recorder(server->folder());
      ASSERT_TRUE(eventually([&] { return recorder.frames() > kRate / 10; }));
      FMOD_SOUND* sound = audio.open(shortTone);
      FMOD_CHANNEL* channel = audio.play(sound);
      int64_t queued = 0;  // the most the output held on the way
      ASSERT_TRUE(eventually([&] {
        queued = std::max(queued, queuedFrames(audio));
        return positionOf(channel) >= 700;
      }));
      ASSERT_GT(queued, 0) << "the output reports what it holds";
      const auto read = std::chrono::steady_clock::now();
      uint32_t position = positionOf(channel);
      ASSERT_EQ(stop ? FMOD_Sound_Release(sound) : FMOD_Channel_SetPaused(channel, 1), FMOD_OK);
      const auto called = std::chrono::steady_clock::now();
      // A pause holds the position of the call.
      if (!stop) position = positionOf(channel);
      const int64_t late =
          stop ? std::chrono::duration_cast<std::chrono::microseconds>(called - read).count() *
                     kRate / 1000000
               : 0;
      const size_t mark = recorder.frames();
      ASSERT_TRUE(eventually([&] { return recorder.frames() > mark + kRate / 2; }));

      const int64_t tail = static_cast<int64_t>(soundIn(recorder.pcm())) -
                           static_cast<int64_t>(position) * kRate / 1000;
      std::printf("%s: %.1f ms of sound after the position of the call; the output held %.1f ms\n",
                  what.c_str(), framesToMs(tail), framesToMs(queued));
      EXPECT_LT(tail, queued * 2 / 3 + late) << "the queue was played out, not dropped";
      EXPECT_GE(framesToMs(tail), -kCaptureLossMs) << "the sound ended before the position";
      if (stop) continue;

      ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
      ASSERT_TRUE(eventually([&] { return !isPlaying(channel); }));
      const size_t end = recorder.frames();
      ASSERT_TRUE(eventually([&] { return recorder.frames() > end + kRate / 5; }));
      // Sound before the pause, and sound after it, make the whole tone once.
      const auto played = static_cast<int64_t>(soundIn(recorder.pcm()));
      EXPECT_LE(framesToMs(played), 2010.0) << "audio was repeated at the pause";
      EXPECT_GE(framesToMs(played), 2000.0 - kCaptureLossMs) << "audio was lost at the pause";
      FMOD_Sound_Release(sound);
    }
  }
}

// The output a system reports: 1 playing, 0 lost, -1 when the call fails.
int outputOpen(const AudioSystem& audio) {
  FMOD_BOOL open = 0;
  return FMOD_System_GetOutputOpen(audio.get(), &open) == FMOD_OK ? open : -1;
}

TEST_F(PulseTest, LosingTheServerHoldsThePositionUntilItIsBackAndNeverHangs) {
  const auto system = connect("pulse");
  AudioSystem& audio = *system;
  ASSERT_EQ(audio.initResult(), FMOD_OK);
  EXPECT_EQ(outputOpen(audio), 1);
  // 300 Hz for the first 2 s, then 700 Hz, then 1100 Hz.
  Pcm steps;
  for (const double hz : {300.0, 700.0, 1100.0}) {
    const Pcm piece = sinePcm(2.0, hz, 0.5);
    steps.samples.insert(steps.samples.end(), piece.samples.begin(), piece.samples.end());
  }
  const std::string stepsPath = server->folder() + "/steps.wav";
  writeWav(stepsPath, steps);
  FMOD_SOUND* sound = audio.open(stepsPath);
  FMOD_CHANNEL* channel = audio.play(sound);
  ASSERT_TRUE(eventually([&] { return positionOf(channel) >= 400; }));
  server->kill();
  ASSERT_TRUE(eventually([&] { return outputOpen(audio) == 0; }));
  // Without a server the position stands where the music was last heard.
  const uint32_t held = positionOf(channel);
  EXPECT_LT(held, 1000u);
  std::this_thread::sleep_for(1500ms);  // the outage, long enough to be heard if it were lost
  EXPECT_EQ(positionOf(channel), held);
  EXPECT_TRUE(isPlaying(channel));

  // A server again: the output reopens by itself, and the track goes on from where it was.
  SoundServer again;
  ASSERT_TRUE(again.started()) << "the second PulseAudio server did not start";
  Recorder recorder(again.folder());
  ASSERT_TRUE(eventually([&] { return outputOpen(audio) == 1; })) << again.report();
  const uint32_t resumed = positionOf(channel);
  EXPECT_GE(resumed, held);
  EXPECT_LT(resumed, held + 400);
  EXPECT_NEAR(recorder.firstSound().hz, 300, 8) << "the music of the outage was skipped";
  ASSERT_TRUE(eventually([&] { return !isPlaying(channel); }));
  EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_OK);
  audio.close();  // returns: nothing waits for a vanished server
}

// A resting output still looks after its connection: a server lost while nothing plays is
// noticed then, not only at the next play.
TEST_F(PulseTest, AServerLostWhileTheOutputRestsIsNoticed) {
  const auto system = connect("pulse");
  AudioSystem& audio = *system;
  ASSERT_EQ(audio.initResult(), FMOD_OK);
  const std::string blip = server->folder() + "/blip.wav";
  writeWav(blip, sinePcm(0.3, 440, 0.5));
  FMOD_SOUND* sound = audio.open(blip);
  FMOD_CHANNEL* channel = audio.play(sound);
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(eventually([&] { return !isPlaying(channel); }));
  EXPECT_EQ(outputOpen(audio), 1);
  server->kill();
  EXPECT_TRUE(eventually([&] { return outputOpen(audio) == 0; }));
  EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_OK);
}

// The runtime information behind --version: pulse is among the outputs found while the test's
// server runs and missing once it has ended; the text is cut to the size given, and terminated.
TEST_F(PulseTest, RuntimeInfoFindsPulseOnlyWhileAServerRuns) {
  const auto outputsLine = [] {
    char text[1024] = "unchanged";
    EXPECT_EQ(FMOD_Library_GetRuntimeInfo(text, sizeof text), FMOD_OK);
    const std::string info = text;
    EXPECT_NE(info.find("\nFFmpeg: libavformat "), std::string::npos) << info;
    return info.substr(0, info.find('\n'));
  };
  EXPECT_TRUE(outputsLine().starts_with("outputs found: pulse")) << outputsLine();
  server.reset();
  EXPECT_EQ(outputsLine().find("pulse"), std::string::npos) << outputsLine();

  char small[8];
  EXPECT_EQ(FMOD_Library_GetRuntimeInfo(small, sizeof small), FMOD_OK);
  EXPECT_STREQ(small, "outputs");
  EXPECT_EQ(FMOD_Library_GetRuntimeInfo(nullptr, 8), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(FMOD_Library_GetRuntimeInfo(small, 0), FMOD_ERR_INVALID_PARAM);
}

}  // namespace
