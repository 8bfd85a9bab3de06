// playback_test.cpp: playback as the WAV output records it: seeks land on the exact frame,
// pause loses and repeats nothing, positions follow what was written, the end is seen at
// once, volume scales the samples, and damaged or vanishing files end their channel. Where a
// pause or seek fades, the faded frames no longer carry indexes: the checks take the runs of
// exact frames on either side.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <thread>

#include "base/sound_error.h"
#include "core/ramp.h"
#include "fixtures.h"
#include "output/output.h"

using namespace lirovanto::sound::testing;
namespace sound = lirovanto::sound;

namespace {

constexpr int64_t msToFrames(int64_t ms) { return ms * kRate / 1000; }

class PlaybackTest : public ::testing::Test {
 protected:
  std::string output() const { return "wav:" + recorded; }
  void waitForEnd(FMOD_CHANNEL* channel) {
    ASSERT_TRUE(eventually([&] { return !isPlaying(channel); })) << "the channel never ended";
  }
  // The source frame indexes the output carries, silence (frame 0 of the source) skipped.
  std::vector<int64_t> recordedIndexes() const {
    const Pcm pcm = readWav(recorded);
    std::vector<int64_t> indexes;
    for (size_t i = 0; i < pcm.frames(); ++i) {
      const int64_t index = frameIndexAt(pcm, i);
      if (index != 0) indexes.push_back(index);
    }
    return indexes;
  }

  ScratchFolder dir{"sound"};
  std::string recorded = dir / "out.wav";
};

// Where the index sequence does not continue by one: pairs of (last before, first after).
std::vector<std::pair<int64_t, int64_t>> jumpsIn(const std::vector<int64_t>& indexes) {
  std::vector<std::pair<int64_t, int64_t>> jumps;
  for (size_t i = 1; i < indexes.size(); ++i) {
    if (indexes[i] != indexes[i - 1] + 1) jumps.emplace_back(indexes[i - 1], indexes[i]);
  }
  return jumps;
}

// A stretch of the recording that carries the source's frames one after another, unscaled.
struct ExactRun {
  int64_t first;  // source frame indexes
  int64_t last;
  size_t outputFirst;  // where it lies in the recording
  size_t outputLast;
};

// The runs of exact frames; shorter runs are frames under a fade that happen to line up.
std::vector<ExactRun> exactRunsIn(const Pcm& pcm) {
  constexpr size_t kShortest = 32;
  std::vector<ExactRun> runs;
  size_t start = 0;
  for (size_t i = 1; i <= pcm.frames(); ++i) {
    if (i < pcm.frames() && frameIndexAt(pcm, i) == frameIndexAt(pcm, i - 1) + 1) continue;
    if (i - start >= kShortest) {
      runs.push_back(ExactRun{frameIndexAt(pcm, start), frameIndexAt(pcm, i - 1), start, i - 1});
    }
    start = i;
  }
  return runs;
}

TEST_F(PlaybackTest, SeekBeforeStartLandsOnTheExactFrame) {
  const std::string source = dir / "indexed.wav";
  writeWav(source, indexedPcm(2.0));
  {
    AudioSystem audio(output());
    ASSERT_EQ(audio.initResult(), FMOD_OK);
    FMOD_SOUND* sound = audio.open(source);
    FMOD_CHANNEL* channel = audio.play(sound, true);
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 1234, FMOD_TIMEUNIT_MS), FMOD_OK);
    EXPECT_EQ(positionOf(channel), 1234u);
    FMOD_BOOL paused = 0;
    EXPECT_EQ(FMOD_Channel_GetPaused(channel, &paused), FMOD_OK);
    EXPECT_EQ(paused, 1);  // seeking keeps the pause
    EXPECT_TRUE(isPlaying(channel));
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
    waitForEnd(channel);
    EXPECT_EQ(positionOf(channel), 2000u);
  }
  const std::vector<int64_t> indexes = recordedIndexes();
  ASSERT_FALSE(indexes.empty());
  EXPECT_EQ(indexes.front(), msToFrames(1234));
  EXPECT_EQ(indexes.back(), msToFrames(2000) - 1);
  EXPECT_TRUE(jumpsIn(indexes).empty());
}

TEST_F(PlaybackTest, SeekWhilePlayingIsVisibleAtOnceAndLandsOnTheFrame) {
  const std::string source = dir / "indexed.wav";
  writeWav(source, indexedPcm(3.0));
  {
    AudioSystem audio(output(), "4");
    FMOD_SOUND* sound = audio.open(source);
    FMOD_CHANNEL* channel = audio.play(sound);
    ASSERT_TRUE(eventually([&] { return positionOf(channel) >= 300; }));
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, 2000, FMOD_TIMEUNIT_MS), FMOD_OK);
    const uint32_t after = positionOf(channel);
    EXPECT_GE(after, 2000u);
    EXPECT_LT(after, 2100u);
    waitForEnd(channel);
  }
  // Faded out from where it was, then in from the exact target, with nothing in between.
  const auto runs = exactRunsIn(readWav(recorded));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].first, 0);
  EXPECT_GE(runs[0].last, msToFrames(300) - 1);
  EXPECT_GE(runs[1].first, msToFrames(2000));
  EXPECT_LE(runs[1].first, msToFrames(2000) + static_cast<int64_t>(sound::kRampFrames));
  EXPECT_EQ(runs[1].last, msToFrames(3000) - 1);
  // Between the runs only faded frames: the fade-out (a ramp, or the rest of a block when the
  // seek came while that block was being mixed) and the fade-in.
  EXPECT_LE(runs[1].outputFirst - runs[0].outputLast, sound::kBlockFrames + sound::kRampFrames + 2);
}

TEST_F(PlaybackTest, PauseFreezesThePositionAndLosesNothing) {
  const std::string source = dir / "indexed.wav";
  writeWav(source, indexedPcm(2.0));
  {
    AudioSystem audio(output(), "4");
    FMOD_SOUND* sound = audio.open(source);
    FMOD_CHANNEL* channel = audio.play(sound);
    ASSERT_TRUE(eventually([&] { return positionOf(channel) >= 400; }));
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 1), FMOD_OK);
    const uint32_t frozen = positionOf(channel);
    const size_t writtenAtPause = readWav(recorded).frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // 320 ms of audio at 4x
    EXPECT_EQ(positionOf(channel), frozen);
    EXPECT_TRUE(isPlaying(channel));
    // The block under way and the one that fades out.
    EXPECT_LE(readWav(recorded).frames(), writtenAtPause + static_cast<size_t>(msToFrames(20)));
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
    EXPECT_GE(positionOf(channel), frozen);
    waitForEnd(channel);
  }
  // The frames of the fade-out and the fade-in are heard faded; none is skipped or repeated.
  const auto runs = exactRunsIn(readWav(recorded));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].first, 0);
  EXPECT_GT(runs[1].first, runs[0].last);
  EXPECT_LE(runs[1].first - runs[0].last - 1, static_cast<int64_t>(2 * sound::kRampFrames));
  EXPECT_EQ(runs[1].last, msToFrames(2000) - 1);
}

TEST_F(PlaybackTest, PositionFollowsTheOutputAndTheEndIsSeenAtOnce) {
  const std::string source = dir / "indexed.wav";
  writeWav(source, indexedPcm(1.2));
  AudioSystem audio(output(), "1");  // real time: the point here is timing against the output
  FMOD_SOUND* sound = audio.open(source);
  const uint32_t length = lengthOf(sound);
  EXPECT_EQ(length, 1200u);
  FMOD_CHANNEL* channel = audio.play(sound);
  EXPECT_TRUE(isPlaying(channel));
  uint32_t last = 0;
  size_t checks = 0;
  for (;;) {
    const Pcm before = readWav(recorded);  // what had been written before asking
    const bool playing = isPlaying(channel);
    const uint32_t position = positionOf(channel);
    if (!playing) {
      // Not before the end was written...
      const std::vector<int64_t> indexes = recordedIndexes();
      ASSERT_FALSE(indexes.empty());
      EXPECT_EQ(indexes.back(), msToFrames(1200) - 1);
      // ...and hardly later: output written after the last frame, before IsPlaying said so.
      size_t trailing = 0;
      while (trailing < before.frames() &&
             frameIndexAt(before, before.frames() - 1 - trailing) == 0) {
        ++trailing;
      }
      if (trailing < before.frames()) {
        EXPECT_LE(trailing, static_cast<size_t>(msToFrames(50)));
      }
      EXPECT_EQ(position, length);
      break;
    }
    EXPECT_GE(position, last);
    last = position;
    const std::vector<int64_t> indexes = recordedIndexes();
    if (!indexes.empty() && position > 0) {
      const double writtenMs = static_cast<double>(indexes.back() + 1) * 1000.0 / kRate;
      EXPECT_NEAR(static_cast<double>(position), writtenMs, 20.0);
      ++checks;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  EXPECT_GT(checks, 3u);
}

TEST_F(PlaybackTest, VolumeScalesTheSamples) {
  const std::string source = dir / "sine.wav";
  writeWav(source, sinePcm(0.5, 440, 0.5));
  for (const float volume : {1.0f, 0.5f, 0.0f}) {
    SCOPED_TRACE(volume);
    {
      AudioSystem audio(output());
      FMOD_CHANNEL* channel = audio.play(audio.open(source), true);
      ASSERT_EQ(FMOD_Channel_SetVolume(channel, volume), FMOD_OK);
      ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
      waitForEnd(channel);
    }
    const Pcm pcm = readWav(recorded);
    ASSERT_GE(pcm.frames(), static_cast<size_t>(msToFrames(500)));
    EXPECT_NEAR(rmsOf(pcm, 0, static_cast<size_t>(msToFrames(500))),
                0.5 / std::sqrt(2.0) * static_cast<double>(volume), 0.002);
  }
}

TEST_F(PlaybackTest, APositionAtOrPastTheEndEndsTheChannelButKeepsItsHandle) {
  const std::string source = dir / "sine.wav";
  writeWav(source, sinePcm(1.0, 440, 0.5));
  AudioSystem audio(output());
  FMOD_SOUND* sound = audio.open(source);
  for (const uint32_t target : {1000u, 11000u, UINT32_MAX}) {
    SCOPED_TRACE(target);
    FMOD_CHANNEL* channel = audio.play(sound, true);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(FMOD_Channel_SetPosition(channel, target, FMOD_TIMEUNIT_MS), FMOD_OK);
    FMOD_BOOL flag = 1;
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &flag), FMOD_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(positionOf(channel), 1000u);
    EXPECT_EQ(FMOD_Channel_GetPaused(channel, &flag), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
    EXPECT_FALSE(isPlaying(channel));  // an ended channel stays ended
  }
  // A natural end leaves the handle valid as well, until the sound goes.
  FMOD_CHANNEL* channel = audio.play(sound);
  waitForEnd(channel);
  EXPECT_EQ(positionOf(channel), 1000u);
  FMOD_BOOL paused = 1;
  EXPECT_EQ(FMOD_Channel_GetPaused(channel, &paused), FMOD_OK);
  EXPECT_EQ(paused, 0);
  ASSERT_EQ(FMOD_Sound_Release(sound), FMOD_OK);
  EXPECT_EQ(FMOD_Channel_GetPaused(channel, &paused), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(PlaybackTest, DamagedTruncatedOrDeletedFilesEndTheirChannel) {
  const std::string tone = dir / "tone.wav";
  writeWav(tone, sinePcm(3.0, 440, 0.5));

  // Garbage over the middle of compressed files: the decoder fails mid-way.
  std::vector<std::string> damaged;
  if (haveProgram("ffmpeg")) {
    for (const char* name : {"damaged.flac", "damaged.mp3", "damaged.ogg"}) {
      const std::string path = dir / name;
      ASSERT_TRUE(encodeAudio(tone, path, {}));
      std::string bytes = readFile(path);
      std::mt19937 random(11);
      for (size_t i = bytes.size() / 2; i < bytes.size() * 3 / 4; ++i) {
        bytes[i] = static_cast<char>(random());
      }
      writeFile(path, bytes);
      damaged.push_back(path);
    }
  }
  AudioSystem audio(output(), "8");
  for (const std::string& path : damaged) {
    SCOPED_TRACE(path);
    FMOD_SOUND* sound = audio.open(path);
    ASSERT_NE(sound, nullptr);
    FMOD_CHANNEL* channel = audio.play(sound);
    waitForEnd(channel);
    FMOD_Sound_Release(sound);
  }

  // A header claiming 134 MHz: refused at once rather than resampled for minutes.
  std::string header = readFile(tone).substr(0, 44 + 4000);
  header.replace(24, 4, std::string("\x40\x1f\x00\x08", 4));
  const std::string absurd = dir / "absurd-rate.wav";
  writeFile(absurd, header);
  FMOD_SOUND* refused = nullptr;
  EXPECT_EQ(FMOD_System_CreateSound(audio.get(), absurd.c_str(), FMOD_SOFTWARE, nullptr, &refused),
            FMOD_ERR_FORMAT);
  EXPECT_EQ(refused, nullptr);

  // Truncated while playing: the channel ends early; deleted while playing: it plays on from
  // the open file and ends.
  const std::string longTone = dir / "long.wav";
  writeWav(longTone, sinePcm(20.0, 440, 0.5));
  const size_t before = readWav(recorded).frames();
  FMOD_SOUND* sound = audio.open(longTone);
  FMOD_CHANNEL* channel = audio.play(sound);
  ASSERT_TRUE(eventually([&] { return positionOf(channel) >= 200; }));
  ASSERT_EQ(truncate(longTone.c_str(), 44 + msToFrames(1000) * 4), 0);
  waitForEnd(channel);
  EXPECT_LT(readWav(recorded).frames() - before, static_cast<size_t>(msToFrames(5000)));
  FMOD_Sound_Release(sound);

  sound = audio.open(tone);
  channel = audio.play(sound);
  ASSERT_EQ(unlink(tone.c_str()), 0);
  waitForEnd(channel);
  FMOD_Sound_Release(sound);
}

// How often `path` is opened while `body` runs, as the kernel reports it. Reads and closes are
// watched too: the kernel merges an event into an identical one just before it.
int opensDuring(const std::string& path, const std::function<void()>& body) {
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watcher < 0 || inotify_add_watch(watcher, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE) < 0) {
    return -1;
  }
  body();
  int opens = 0;
  alignas(inotify_event) char events[4096];
  ssize_t got = 0;
  while ((got = read(watcher, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->mask & IN_OPEN) ++opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watcher);
  return opens;
}

// Playing a track opens its file once: tags, length (scanned when the file stores none) and
// audio come from the same opening, and after a scan the audio still starts at the beginning.
TEST_F(PlaybackTest, PlayingOpensTheFileOnceAndPlaysItWhole) {
  if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the compressed files";
  const std::string tone = dir / "tone.wav";
  writeWav(tone, sinePcm(1.5, 440, 0.5));
  struct Case {
    const char* file;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"stored.wav", {}},
      {"scanned.mp3", {"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir / c.file;
    ASSERT_TRUE(encodeAudio(tone, path, c.arguments));
    {
      AudioSystem audio(output());
      FMOD_SOUND* sound = nullptr;
      EXPECT_EQ(opensDuring(path, [&] { sound = audio.open(path); }), 1);
      ASSERT_NE(sound, nullptr);
      EXPECT_NEAR(lengthOf(sound), 1500, 80);
      FMOD_CHANNEL* channel = audio.play(sound);
      waitForEnd(channel);
    }
    const Pcm heard = readWav(recorded);
    size_t first = 0;
    while (first < heard.frames() && std::abs(heard.samples[2 * first]) < 64) ++first;
    EXPECT_LT(first, static_cast<size_t>(msToFrames(60))) << "the audio starts late";
    EXPECT_NEAR(static_cast<double>(heard.frames()), static_cast<double>(msToFrames(1500)),
                static_cast<double>(msToFrames(80)));
  }
}

// LIROVANTO_AUDIO names one row of the output table (or auto), LIROVANTO_AUDIO_SPEED paces the
// null and WAV outputs; anything else fails Init with a message naming the variable.
TEST(PlaybackOutputChoice, EnvironmentNamesAnOutputAndSpeedOrFailsWithAMessage) {
  constexpr const char* kUnknown = "LIROVANTO_AUDIO: unknown output";
  constexpr const char* kBadSpeed = "LIROVANTO_AUDIO_SPEED: a factor >= 1 or max";
  struct Case {
    const char* audio;  // null: unset
    const char* speed;  // null: unset
    const char* row;    // null: auto
    const char* argument;
    double expectedSpeed;
    const char* error;  // null: accepted
  };
  for (const Case& c : {
           Case{nullptr, nullptr, nullptr, "", 1, nullptr},
           Case{"", "", nullptr, "", 1, nullptr},
           Case{"auto", "max", nullptr, "", 0, nullptr},
           Case{"pulse", "1", "pulse", "", 1, nullptr},
           Case{"alsa", "2.5", "alsa", "", 2.5, nullptr},
           Case{"null", nullptr, "null", "", 1, nullptr},
           Case{"wav:/tmp/a:b.wav", "4", "wav", "/tmp/a:b.wav", 4, nullptr},
           Case{"wav", nullptr, nullptr, "", 0, kUnknown},
           Case{"wav:", nullptr, nullptr, "", 0, kUnknown},
           Case{"null:x", nullptr, nullptr, "", 0, kUnknown},
           Case{"Pulse", nullptr, nullptr, "", 0, kUnknown},
           Case{"alsa ", nullptr, nullptr, "", 0, kUnknown},
           Case{"bogus", "x", nullptr, "", 0, kUnknown},
           Case{"null", "0.5", nullptr, "", 0, kBadSpeed},
           Case{"null", "2x", nullptr, "", 0, kBadSpeed},
           Case{"null", "inf", nullptr, "", 0, kBadSpeed},
           Case{"null", "nan", nullptr, "", 0, kBadSpeed},
           Case{"null", "MAX", nullptr, "", 0, kBadSpeed},
       }) {
    const std::string label =
        std::string(c.audio ? c.audio : "(unset)") + " / " + (c.speed ? c.speed : "(unset)");
    const auto set = [](const char* name, const char* value) {
      value ? setenv(name, value, 1) : unsetenv(name);
    };
    set("LIROVANTO_AUDIO", c.audio);
    set("LIROVANTO_AUDIO_SPEED", c.speed);
    try {
      const sound::OutputSettings settings = sound::outputSettingsFromEnvironment();
      EXPECT_EQ(c.error, nullptr) << label << ": accepted";
      EXPECT_STREQ(settings.row ? settings.row->name : nullptr, c.row) << label;
      EXPECT_EQ(settings.options.argument, c.argument) << label;
      EXPECT_EQ(settings.options.speed, c.expectedSpeed) << label;
    } catch (const sound::SoundError& error) {
      EXPECT_EQ(error.code(), FMOD_ERR_OUTPUT_INIT) << label;
      EXPECT_STREQ(error.what(), c.error ? c.error : "(accepted)") << label;
    }
  }
  unsetenv("LIROVANTO_AUDIO");
  unsetenv("LIROVANTO_AUDIO_SPEED");
}

// lirovanto-play, as a person runs it: tags and length with --info (no output needed), a failed
// file named on stderr and counted in the exit status, and playing into the WAV output at the
// volume and start asked for.
TEST(PlayTool, PrintsTagsAndPlaysIntoTheChosenOutput) {
  if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the tagged file";
  ScratchFolder dir{"sound"};
  const std::string tone = dir / "tone.wav", tagged = dir / "tagged.wav",
                    recorded = dir / "out.wav";
  writeWav(tone, sinePcm(1.0, 440, 0.8));
  ASSERT_TRUE(encodeAudio(tone, tagged, {"-metadata", "artist=Alpha", "-metadata", "title=First"}));
  const auto runTool = [&](const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<std::string> command{PLAY_TOOL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    int status = -1;
    const pid_t pid = startProgram(command, output);
    if (pid > 0) waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  const std::string info = dir / "info.txt";
  EXPECT_EQ(runTool({"--info", tagged, dir / "missing.mp3"}, info), 1);
  EXPECT_EQ(readFile(info),
            tagged + "\n  ARTIST Alpha\n  TITLE  First\n  LENGTH 00:01.000 (1000 ms)\n");

  setenv("LIROVANTO_AUDIO", ("wav:" + recorded).c_str(), 1);
  setenv("LIROVANTO_AUDIO_SPEED", "max", 1);
  EXPECT_EQ(runTool({"--volume", "0.5", "--start", "500", tagged}, dir / "play.txt"), 0);
  unsetenv("LIROVANTO_AUDIO");
  unsetenv("LIROVANTO_AUDIO_SPEED");
  const Pcm heard = readWav(recorded);
  ASSERT_GT(heard.frames(), 0u);
  EXPECT_NEAR(peakOf(heard, 0, heard.frames()), 0.4, 0.04);
  EXPECT_NEAR(frequencyOf(heard, 0, heard.frames()), 440, 10);
  const double seconds = rmsOf(heard, 0, heard.frames()) * rmsOf(heard, 0, heard.frames()) *
                         static_cast<double>(heard.frames()) / (0.4 * 0.4 / 2) / kRate;
  EXPECT_NEAR(seconds, 0.5, 0.03) << "the tone's energy: only its second half is played";
}

// Names and tags reach the terminal with their control characters escaped: a title cannot set
// the window title, ring the bell or start a sequence with the lone C1 byte 0x9b.
TEST(PlayTool, PrintsControlCharactersOfNamesAndTagsEscaped) {
  if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the tagged file";
  ScratchFolder dir{"sound"};
  const std::string tone = dir / "tone.wav", tagged = dir / "bad\x1b[2Jname.wav";
  writeWav(tone, sinePcm(0.5, 440, 0.8));
  ASSERT_TRUE(encodeAudio(tone, tagged,
                          {"-metadata", "artist=One\nTwo\tThree\x7f", "-metadata",
                           "title=A\x1b]2;PWN\x07"
                           "B\x9b"
                           "1mC"}));
  const std::string info = dir / "info.txt";
  int status = -1;
  const pid_t pid = startProgram({PLAY_TOOL, "--info", tagged}, info);
  if (pid > 0) waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The lone 0x9b makes the title Latin-1, read as the character U+009B.
  EXPECT_EQ(readFile(info), dir.path() +
                                "/bad\\e[2Jname.wav\n"
                                "  ARTIST One\\nTwo\\tThree\\x7f\n"
                                "  TITLE  A\\e]2;PWN\\aB\\u009b1mC\n"
                                "  LENGTH 00:00.500 (500 ms)\n");
}

}  // namespace
