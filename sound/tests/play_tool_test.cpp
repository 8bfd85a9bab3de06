// play_tool_test.cpp: lirovanto-play as a person runs it. Files given together follow one
// another without a gap, into the WAV output and through a private PulseAudio server whose
// sink parec records; losing that server and getting it back is told on standard error; on a
// terminal (tmux) one status line follows the playing file, keys pause, skip and quit, and the
// terminal's mode is given back however the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "fixtures.h"
#include "gapless_fixture.h"
#include "testsupport/SoundServer.h"
#include "testsupport/TmuxSession.h"

using namespace lirovanto::sound::testing;
using lirovanto::testsupport::SoundServer;
using lirovanto::testsupport::startRecording;
using lirovanto::testsupport::stopProgram;
using lirovanto::testsupport::TmuxSession;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The tool with `arguments`, its output and errors into files; its exit status once it ends,
// or -1 when it did not exit by itself.
int runTool(const std::vector<std::string>& arguments, const std::string& out,
            const std::string& err) {
  std::vector<std::string> command{PLAY_TOOL};
  command.insert(command.end(), arguments.begin(), arguments.end());
  int status = -1;
  const pid_t pid = startProgram(command, out, err);
  if (pid > 0) waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

constexpr const char* kLost = "Sound output lost: playback holds here until it is back";
constexpr const char* kBack = "Sound output is back";

TEST(PlayToolWav, FilesFollowSampleForSampleAndAFileThatFailsIsPassedOverAndCounted) {
  ScratchFolder dir{"play"};
  const Pcm source = indexedPcm(1.5);
  auto files = writePieces(dir, source, {20001, 41234}, ".wav", {});
  ASSERT_EQ(files.size(), 3u);
  const std::string missing = dir / "missing.wav";
  files.insert(files.begin() + 2, missing);
  const std::string recorded = dir / "out.wav";
  const ScopedEnv audio("LIROVANTO_AUDIO", "wav:" + recorded);
  const ScopedEnv speed("LIROVANTO_AUDIO_SPEED", "4");

  EXPECT_EQ(runTool(files, dir / "out.txt", dir / "err.txt"), 1);
  EXPECT_EQ(occurrences(readFile(dir / "err.txt"), missing), 1u) << readFile(dir / "err.txt");
  const std::string out = readFile(dir / "out.txt");
  for (const std::string& file : {files[0], files[1], files[3]}) {
    EXPECT_EQ(occurrences(out, file + "\n"), 1u) << out;
  }

  EXPECT_EQ(frameOrderProblem(readWav(recorded), source.frames()), "");
}

// A started program, stopped when the test leaves before it has ended.
struct Started {
  pid_t pid;
  ~Started() {
    if (pid > 0) stopProgram(pid);
  }
};

// Records the private server's sink with parec for the life of the object.
class Recorder {
 public:
  explicit Recorder(const std::string& folder)
      : path_(folder + "/capture.raw"), pid_(startRecording(path_, 2)) {}
  ~Recorder() { stop(); }
  void stop() {
    if (pid_ > 0) stopProgram(pid_);
    pid_ = -1;
  }
  size_t frames() const {
    struct stat info {};
    return stat(path_.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) / 4 : 0;
  }
  Pcm pcm() const { return readRawPcm(path_); }
  bool heardSomething() const {
    const Pcm recorded = pcm();
    return firstSoundFrame(recorded) < recorded.frames();
  }

 private:
  std::string path_;
  pid_t pid_;
};

class PlayToolPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveProgram("pulseaudio") || !haveProgram("parec")) {
      GTEST_SKIP() << "pulseaudio is not installed";
    }
    server.emplace();
    ASSERT_TRUE(server->started()) << "the test's PulseAudio server did not start";
  }

  ScratchFolder dir{"play"};
  std::optional<SoundServer> server;
  const ScopedEnv audio{"LIROVANTO_AUDIO", "pulse"};
};

// A tone cut where it is far from zero plays back as one: around the join no sample steps
// further than the tone itself does (a gap, or a click, would).
TEST_F(PlayToolPulse, TwoFilesOfOneToneJoinWithoutAGapOrAClick) {
  const Pcm tone = sinePcm(2.0, kToneHz, kToneAmplitude);
  const size_t cut = kRate + 61;
  const auto files = writePieces(dir, tone, {cut}, ".wav", {});
  ASSERT_EQ(files.size(), 2u);
  Recorder recorder(server->folder());
  // A fresh sink delivers nothing for a while; the tool starts once the recording runs.
  ASSERT_TRUE(eventually([&] { return recorder.frames() > kRate / 2; }));

  EXPECT_EQ(runTool({"--quiet", files[0], files[1]}, dir / "out.txt", dir / "err.txt"), 0)
      << readFile(dir / "err.txt");
  const size_t end = recorder.frames();
  ASSERT_TRUE(eventually([&] { return recorder.frames() > end + kRate / 10; }));
  recorder.stop();

  const Pcm played = recorder.pcm();
  const size_t first = firstSoundFrame(played);
  ASSERT_LT(first + tone.frames(), played.frames()) << "the tone was not heard to its end";
  const int toneStep = largestStep(played, first + kRate / 10, first + kRate / 5);
  ASSERT_GT(toneStep, 0);
  const size_t seam = first + cut;
  EXPECT_LE(largestStep(played, seam - kRate / 20, seam + kRate / 20), toneStep * 3 / 2)
      << "a gap or a click within 50 ms of the join";
}

// The server is killed while a file plays, and started again: each is told once on standard
// error, and the file, held meanwhile, is then played to its end.
TEST_F(PlayToolPulse, LosingTheServerAndGettingItBackAreToldOnStandardError) {
  const std::string tone = dir / "tone.wav";
  writeWav(tone, sinePcm(6.0, 440, 0.5));
  const std::string err = dir / "err.txt";
  const auto errors = [&] { return readFile(err); };
  Recorder recorder(server->folder());
  Started tool{startProgram({PLAY_TOOL, tone}, dir / "out.txt", err)};
  ASSERT_GT(tool.pid, 0);
  ASSERT_TRUE(eventually([&] { return recorder.heardSomething(); })) << server->report();
  recorder.stop();

  server->kill();
  ASSERT_TRUE(eventually([&] { return errors().find(kLost) != std::string::npos; })) << errors();
  SoundServer again(server->folder());  // where the tool looks for it
  ASSERT_TRUE(again.started()) << "the second PulseAudio server did not start";
  int status = -1;
  ASSERT_TRUE(eventually([&] { return waitpid(tool.pid, &status, WNOHANG) == tool.pid; }))
      << "the file was not played to its end\n"
      << errors() << again.report();
  tool.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_EQ(occurrences(errors(), kLost), 1u) << errors();
  EXPECT_EQ(occurrences(errors(), kBack), 1u) << errors();
}

// The tool in a real terminal, from a script that tells afterwards whether the terminal's
// mode is what it was before.
class PlayToolTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    writeWav(dir / "first.wav", sinePcm(30.0, 440, 0.5));
    writeWav(dir / "second.wav", sinePcm(30.0, 880, 0.5));
    // run.sh RUNS TOOL ARGUMENTS...: runs the tool RUNS times, and after each run tells how it
    // ended and whether the terminal's mode is what it was.
    writeFile(dir / "run.sh",
              "cd \"$(dirname \"$0\")\"\n"
              "ulimit -c 0\n"
              "trap : INT QUIT\n"  // the script goes on after the tool, whatever ended it
              "runs=$1\n"
              "shift\n"
              "for run in $(seq \"$runs\"); do\n"
              "  before=$(stty -g)\n"
              "  LIROVANTO_AUDIO=null \"$@\"\n"
              "  echo \"run $run: exit status $?\"\n"
              "  [ \"$(stty -g)\" = \"$before\" ] && echo \"run $run: terminal restored\" ||\n"
              "    echo \"run $run: terminal changed\"\n"
              "done\n"
              "exec sleep 600\n");
  }
  bool start(int runs, const std::string& arguments) const {
    return tmux.start("sh " + dir.path() + "/run.sh " + std::to_string(runs) + " " + PLAY_TOOL +
                      " " + arguments);
  }

  ScratchFolder dir{"play"};
  TmuxSession tmux;
};

// The screen's rows that hold `text`.
size_t rowsWith(const TmuxSession& tmux, const std::string& text) {
  return occurrences(tmux.screen(), text);
}

// Waits until the status line shows `file` at `seconds` or later ("first.wav  00:02 / ...").
bool waitForPosition(const TmuxSession& tmux, const std::string& file, int seconds) {
  const std::string start = file + "  00:";
  return eventually(
      [&] {
        const std::string screen = tmux.screen();
        const size_t at = screen.find(start);
        return at != std::string::npos && std::atoi(screen.c_str() + at + start.size()) >= seconds;
      },
      lirovanto::testsupport::kWaitLimit, std::chrono::milliseconds(50));
}

TEST_F(PlayToolTerminal, OneStatusLineFollowsThePlayAndKeysPauseSkipAndQuit) {
  ASSERT_TRUE(start(1, "first.wav second.wav"));
  ASSERT_TRUE(waitForPosition(tmux, "first.wav", 2)) << tmux.screen();
  ASSERT_TRUE(tmux.waitFor(" / 00:30  vol 100%")) << tmux.screen();
  EXPECT_EQ(rowsWith(tmux, " / 00:30"), 1u) << "the status line is not updated in place\n"
                                            << tmux.screen();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.waitFor("paused")) << tmux.screen();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.waitGone("paused")) << tmux.screen();
  tmux.keys("-");
  ASSERT_TRUE(tmux.waitFor("vol 95%")) << tmux.screen();
  tmux.keys("n");
  ASSERT_TRUE(tmux.waitFor("second.wav  00:0")) << tmux.screen();
  EXPECT_EQ(rowsWith(tmux, " / 00:30"), 1u) << tmux.screen();
  tmux.keys("q");
  ASSERT_TRUE(tmux.waitFor("run 1: exit status 0")) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("run 1: terminal restored")) << tmux.screen();
  EXPECT_EQ(rowsWith(tmux, " / 00:30"), 0u) << "the status line was left behind\n" << tmux.screen();
}

// However the tool ends, the terminal gets its mode back: by a key, by Ctrl+C (after which
// it ends by that signal, as a shell expects), and by a signal that ends it at once (Ctrl+\).
TEST_F(PlayToolTerminal, TheTerminalGetsItsModeBackOnEveryWayOut) {
  struct Case {
    const char* keys;
    int status;
  };
  const Case cases[] = {{"q", 0}, {"C-c", 128 + SIGINT}, {"C-\\\\", 128 + SIGQUIT}};
  ASSERT_TRUE(start(std::size(cases), "first.wav"));
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string ended = "run " + std::to_string(++run) + ": ";
    // Each run's status line is taken off the screen when it ends.
    ASSERT_TRUE(waitForPosition(tmux, "first.wav", 1)) << tmux.screen();
    tmux.keys(c.keys);
    ASSERT_TRUE(tmux.waitFor(ended + "exit status " + std::to_string(c.status))) << tmux.screen();
    EXPECT_TRUE(tmux.waitFor(ended + "terminal restored")) << tmux.screen();
  }
}

}  // namespace
