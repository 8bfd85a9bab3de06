// PulseTest.cpp: the player through a real PulseAudio server that the test starts in a folder
// of its own, with a null sink whose monitor parec records. From the recording: the second
// track follows the first by itself, and pause is silence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <thread>

#include "SoundFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/SoundServer.h"
#include "playback/PlaybackMessages.h"
#include "playback/Player.h"
#include "plugin/core/FmodLibrary.h"
#include "testsupport/AudioFiles.h"

namespace {

using namespace std::chrono_literals;
using lirovanto::testsupport::Pcm;
using lirovanto::testsupport::sinePcm;
using lirovanto::testsupport::SoundServer;
using lirovanto::testsupport::startRecording;
using lirovanto::testsupport::stopProgram;
using lirovanto::testsupport::writeWav;

// What a stretch of 50 ms of the recording holds.
enum TKind : char { Silence = '.', Low = 'L', High = 'H', Other = '?' };

std::vector<TKind> Classify(const std::vector<std::int16_t>& Mono) {
  constexpr std::size_t Window = 44100 / 20;
  std::vector<TKind> kinds;
  for (std::size_t start = 0; start + Window <= Mono.size(); start += Window) {
    double energy = 0;
    int crossings = 0;
    for (std::size_t i = start; i < start + Window; ++i) {
      energy += static_cast<double>(Mono[i]) * Mono[i];
      if (i > start && (Mono[i - 1] < 0) != (Mono[i] < 0)) ++crossings;
    }
    const double rms = std::sqrt(energy / Window) / 32768.0;
    const double hz = crossings / 2.0 * 20.0;
    if (rms < 0.005) {
      kinds.push_back(Silence);
    } else if (std::abs(hz - 440) < 40) {
      kinds.push_back(Low);
    } else if (std::abs(hz - 880) < 60) {
      kinds.push_back(High);
    } else {
      kinds.push_back(Other);
    }
  }
  return kinds;
}

// Kinds with each dropout filled in: a gap between two windows of the same tone. On a loaded
// machine the player may fall behind for most of a second; the server then plays silence,
// and the track goes on where it was.
std::vector<TKind> WithoutDropouts(std::vector<TKind> Kinds) {
  const auto isTone = [](TKind Kind) { return Kind == Low || Kind == High; };
  std::size_t lastTone = Kinds.size();  // none yet
  for (std::size_t i = 0; i < Kinds.size(); ++i) {
    if (!isTone(Kinds[i])) continue;
    if (lastTone < i && Kinds[lastTone] == Kinds[i]) {
      std::fill(Kinds.begin() + static_cast<std::ptrdiff_t>(lastTone) + 1,
                Kinds.begin() + static_cast<std::ptrdiff_t>(i), Kinds[i]);
    }
    lastTone = i;
  }
  return Kinds;
}

// The runs of kinds, each run of a tone or of silence kept when it lasts at least MinWindows
// windows.
std::string Runs(const std::vector<TKind>& Kinds, std::size_t MinWindows) {
  std::string runs;
  for (std::size_t i = 0; i < Kinds.size();) {
    std::size_t j = i;
    while (j < Kinds.size() && Kinds[j] == Kinds[i]) ++j;
    const bool kept = j - i >= MinWindows && Kinds[i] != Other;  // Other: edges of the tones
    if (kept && (runs.empty() || runs.back() != Kinds[i])) runs += Kinds[i];
    i = j;
  }
  return runs;
}

// The samples of a mono recording.
std::vector<std::int16_t> ReadMono(const std::string& Recording) {
  std::vector<std::int16_t> mono;
  if (std::FILE* file = std::fopen(Recording.c_str(), "rb")) {
    std::int16_t block[4096];
    std::size_t count = 0;
    while ((count = std::fread(block, sizeof block[0], std::size(block), file)) > 0) {
      mono.insert(mono.end(), block, block + count);
    }
    std::fclose(file);
  }
  return mono;
}

// Whether the engine's current track still plays.
bool TrackPlays() {
  FMOD_CHANNEL* channel = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    if (!Playing) return false;
    channel = FmodChannel;
  }
  FMOD_BOOL playing = 0;
  Fmod().FMOD_Channel_IsPlaying(channel, &playing);
  return playing != 0;
}

class PulseTest : public RealSoundFixture {
 protected:
  void SetUp() override {
    if (!haveProgram("pulseaudio") || !haveProgram("parec") || !haveProgram("sox")) {
      GTEST_SKIP() << "pulseaudio, parec or sox is not installed";
    }
  }

  // Records the server's sink into Recording (Recorder: the recording program) and, once
  // half a second is on file, starts the plugin on the pulse output.
  void RecordThenStartPlugin(const std::string& Recording, pid_t& Recorder) {
    Recorder = startRecording(Recording, 1);
    ASSERT_GT(Recorder, 0);
    ASSERT_TRUE(eventually([&] {
      struct stat info {};
      return stat(Recording.c_str(), &info) == 0 && info.st_size > 44100;
    }));
    StartPlugin("pulse", "1");
  }
};

TEST_F(PulseTest, TheNextTrackFollowsAndPauseIsSilence) {
  SoundServer server;
  ASSERT_TRUE(server.started()) << "the test's PulseAudio server did not start";
  const std::string folder = Scratch.path() + "/";
  ASSERT_TRUE(makeTone(folder + "low.wav", {1.0, "440"}));
  ASSERT_TRUE(makeTone(folder + "high.wav", {1.0, "880"}));

  const std::string recording = Scratch.path() + "/capture.raw";
  pid_t recorder = 0;
  ASSERT_NO_FATAL_FAILURE(RecordThenStartPlugin(recording, recorder));
  ASSERT_TRUE(Host.MessageCalls().empty()) << "the pulse output did not start";
  SetFiles({"low.wav", "high.wav"});
  PlayerPlay(true);
  ASSERT_TRUE(eventually([] { return Index() == 1; }));
  std::this_thread::sleep_for(400ms);
  PlayerPauseUnpause();  // in the middle of the second track
  std::this_thread::sleep_for(1500ms);
  PlayerStop();
  std::this_thread::sleep_for(300ms);
  ExitFAR();  // while the server still runs
  stopProgram(recorder);

  const std::vector<std::int16_t> mono = ReadMono(recording);
  const std::vector<TKind> kinds = Classify(mono);
  const std::string runs = Runs(WithoutDropouts(kinds), 3);
  // Silence before, the low track, the high one right after it (no silence between them),
  // then the silence of the pause (which lasts: the monitor does not skip the paused track)
  // and of the stop.
  EXPECT_EQ(runs, ".LH.") << std::string(kinds.begin(), kinds.end());
  // Each track was heard once at most (a second start would also show as a tone after a gap).
  for (const TKind tone : {Low, High}) {
    EXPECT_LE(std::count(kinds.begin(), kinds.end(), tone), 21)
        << static_cast<char>(tone) << " " << std::string(kinds.begin(), kinds.end());
  }
  // The pause: at least 1.2 s of silence after the high tone, with no tone after it.
  const std::string all(kinds.begin(), kinds.end());
  const std::size_t lastHigh = all.rfind('H');
  ASSERT_NE(lastHigh, std::string::npos);
  EXPECT_GE(all.size() - lastHigh - 1, 24u) << all;
  // The gap between the tracks in windows of 50 ms, for the record. A dropout on a loaded
  // machine halves the crossings of a window of the high tone, which then reads as low: the
  // gap is taken from the first lasting run of the high tone back to the low tone before it.
  const std::size_t firstHigh = all.find("HHH");
  ASSERT_NE(firstHigh, std::string::npos);
  const std::size_t lastLow = all.rfind('L', firstHigh);
  ASSERT_NE(lastLow, std::string::npos);
  std::printf("gap between the tracks: %zu windows of 50 ms\n", firstHigh - lastLow - 1);
}

// A continuous tone cut into three files at points where it is far from zero plays back as
// one: around each seam no sample steps further than the tone itself does.
TEST_F(PulseTest, AToneCutIntoThreeFilesPlaysWithoutAGapOrAClick) {
  SoundServer server;
  ASSERT_TRUE(server.started()) << "the test's PulseAudio server did not start";
  const Pcm tone = sinePcm(2.4, 440, 0.5);
  const std::vector<std::size_t> cuts = {44100 * 8 / 10 + 27, 44100 * 16 / 10 + 61};
  std::vector<std::size_t> bounds = {0};
  bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  bounds.push_back(tone.frames());
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    Pcm piece;
    piece.samples.assign(tone.samples.begin() + static_cast<std::ptrdiff_t>(2 * bounds[i]),
                         tone.samples.begin() + static_cast<std::ptrdiff_t>(2 * bounds[i + 1]));
    names.push_back("piece" + std::to_string(i + 1) + ".wav");
    writeWav(Scratch.path() + "/" + names.back(), piece);
  }

  const std::string recording = Scratch.path() + "/capture.raw";
  pid_t recorder = 0;
  ASSERT_NO_FATAL_FAILURE(RecordThenStartPlugin(recording, recorder));
  ASSERT_TRUE(Host.MessageCalls().empty()) << "the pulse output did not start";
  SetFiles(names);
  PlayerPlay(true);
  ASSERT_TRUE(eventually([] { return Index() == 2; }));
  ASSERT_TRUE(eventually([&] { return !TrackPlays(); }));
  ExitFAR();  // while the server still runs
  stopProgram(recorder);

  const std::vector<std::int16_t> mono = ReadMono(recording);
  std::size_t first = 0;
  while (first < mono.size() && std::abs(mono[first]) < 64) ++first;
  ASSERT_LT(first, mono.size()) << "nothing was heard";
  const auto largestStep = [&](std::size_t From, std::size_t To) {
    int largest = 0;
    for (std::size_t i = std::max<std::size_t>(From, 1); i < std::min(To, mono.size()); ++i) {
      largest = std::max(largest, std::abs(mono[i] - mono[i - 1]));
    }
    return largest;
  };
  const int toneStep = largestStep(first + 4410, first + 8820);  // 100 ms inside the first piece
  ASSERT_GT(toneStep, 0);
  for (const std::size_t cut : cuts) {
    const std::size_t seam = first + cut;
    EXPECT_LE(largestStep(seam - 2205, seam + 2205), toneStep * 3 / 2)
        << "a gap or click within 50 ms of the seam at frame " << cut;
  }
}

// Started while no sound server runs, the player says so once; Play then shows nothing more,
// and plays once a server is there. When the server goes away the status line says so, and
// when another one comes, that the sound is back.
TEST_F(PulseTest, AServerThatComesLaterIsUsedAndOneLostIsReportedInTheStatusLine) {
  ScratchFolder runtime{"pulse"};
  ASSERT_TRUE(SoundServer::useFolder(runtime.path()));  // no server there yet
  ASSERT_TRUE(makeTone(Scratch.path() + "/long.wav", {60.0, "440"}));
  std::vector<std::string> texts(MsgOutputBack + 1);
  texts[MsgOutputLost] = "OUTPUT LOST";
  texts[MsgOutputBack] = "OUTPUT BACK";
  Host.SetMessages(texts);
  TPanelInfo panel{};
  panel.Visible = 1;
  panel.PanelRect = {0, 1, 39, 20};
  Host.SetPanelInfo(INVALID_HANDLE_VALUE32, panel);
  const auto statusLineSays = [&](const std::string& Text) {
    const auto lines = Host.TextCalls();
    return !lines.empty() && lines.back().Str.find(Text) != std::string::npos;
  };

  StartPlugin("pulse", "1");
  ASSERT_EQ(Host.MessageCalls().size(), 1u);
  EXPECT_EQ(Host.MessageCalls()[0].Lines[1],
            "FMOD error! (" + std::to_string(FMOD_ERR_OUTPUT_INIT) + ") [PI2]");
  SetFiles({"long.wav"});
  PlayerPlay(true);  // still no server
  EXPECT_FALSE(IsPlaying());
  EXPECT_EQ(Host.MessageCalls().size(), 1u) << "the missing server was reported again";

  {
    SoundServer server(runtime.path());
    ASSERT_TRUE(server.started()) << "the test's PulseAudio server did not start";
    PlayerPlay(true);
    EXPECT_TRUE(IsPlaying());
    ASSERT_TRUE(eventually([&] { return statusLineSays("long.wav"); }));
    server.kill();
    ASSERT_TRUE(eventually([&] { return statusLineSays("OUTPUT LOST"); }));
  }
  SoundServer server;
  ASSERT_TRUE(server.started()) << "the second PulseAudio server did not start";
  ASSERT_TRUE(eventually([&] { return statusLineSays("OUTPUT BACK"); }));
  EXPECT_TRUE(IsPlaying());
  EXPECT_EQ(Host.MessageCalls().size(), 1u) << "the loss was shown in a box";
  ExitFAR();  // while the server still runs
}

}  // namespace
