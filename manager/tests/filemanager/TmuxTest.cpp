// TmuxTest.cpp: the real lirovanto binary in a tmux session: what a user sees and types, with
// the test plugin and with the player itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/lirovanto-tmux-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    socket_ = "lirovanto-test-" + std::to_string(::getpid());
    std::ofstream(dir_ + "/hello.txt") << "hello\n";
  }
  void TearDown() override {
    if (dir_.empty()) return;
    run(tmux("kill-server") + " 2>/dev/null");
    run("rm -rf '" + dir_ + "'");
  }
  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  std::string screen() const { return run(tmux("capture-pane -p") + " 2>/dev/null"); }
  // Waits for `done` to hold, checked every 50 ms, for up to a minute: a busy machine may be
  // slow to draw, and the wait ends as soon as it holds.
  static bool waitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  bool waitScreen(const std::string& needle) const {
    return waitUntil([&] { return screen().find(needle) != std::string::npos; });
  }
  bool waitOffScreen(const std::string& needle) const {
    return waitUntil([&] { return screen().find(needle) == std::string::npos; });
  }
  // The program has ended: its session closes with it.
  bool waitGone() const {
    return waitUntil([&] { return std::system((tmux("has-session") + " 2>/dev/null").c_str()) != 0; });
  }
  void keys(const std::string& k) const { run(tmux("send-keys " + k)); }

  std::string dir_;
  std::string socket_;
};

TEST_F(Tmux, HelpAndVersion) {
  EXPECT_NE(run(std::string(LIROVANTO_BINARY) + " --help").find("--plugins DIR"), std::string::npos);
  EXPECT_NE(run(std::string(LIROVANTO_BINARY) + " --version").find("lirovanto "), std::string::npos);
  EXPECT_NE(std::system((std::string(LIROVANTO_BINARY) + " --bogus 2>/dev/null").c_str()), 0);
}

TEST_F(Tmux, BrowseOpenAPluginPanelAndQuit) {
  std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 TERM=xterm-256color ";
  std::string cmd = env + LIROVANTO_BINARY + " --plugins " + TEST_PLUGINS_DIR + " " + dir_;
  ASSERT_EQ(std::system((tmux("new-session -d -x 100 -y 30 '" + cmd + "'")).c_str()), 0);
  ASSERT_TRUE(waitScreen("hello.txt")) << screen();
  EXPECT_TRUE(waitScreen("10Quit")) << screen();

  keys("M-F1");
  ASSERT_TRUE(waitScreen("Test disk")) << screen();
  keys("End Enter");
  ASSERT_TRUE(waitScreen("Test panel")) << screen();
  EXPECT_TRUE(waitScreen("Beta again")) << screen();

  keys("C-Up");  // shorter panels: the row above the command line is free
  keys("F10");
  ASSERT_TRUE(waitGone()) << screen();
  std::ifstream settings(dir_ + "/config/lirovanto/manager.conf");
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_NE(text.str().find("panel_shrink = 1"), std::string::npos) << text.str();
}

// A command run in a folder whose name sets the window title: the echo of the command shows
// the name as glyphs, and the title stays.
TEST_F(Tmux, TheCommandEchoCannotControlTheTerminal) {
  ASSERT_EQ(::mkdir((dir_ + "/\x1b]2;PWN\x07").c_str(), 0700), 0);
  std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 TERM=xterm-256color ";
  std::string cmd = env + LIROVANTO_BINARY + " --plugins " + TEST_PLUGINS_DIR + " " + dir_;
  ASSERT_EQ(std::system((tmux("new-session -d -x 100 -y 30 '" + cmd + "'")).c_str()), 0);
  ASSERT_TRUE(waitScreen("hello.txt")) << screen();
  const std::string title = run(tmux("display-message -p '#{pane_title}'"));
  keys("Home Down Enter");
  ASSERT_TRUE(waitScreen("←]2;PWN•>")) << screen();  // the prompt of the command line
  keys("'touch done.txt' Enter");
  ASSERT_TRUE(waitScreen("done.txt")) << screen();  // the command ran after its echo
  EXPECT_EQ(run(tmux("display-message -p '#{pane_title}'")), title);
  keys("F10");
  EXPECT_TRUE(waitGone()) << screen();
}

TEST_F(Tmux, TerminationSignalsEndEvenWithAMenuOpen) {
  std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 ";
  std::string cmd = "exec " + env + LIROVANTO_BINARY + " --plugins " + TEST_PLUGINS_DIR + " " + dir_;
  for (const char* signal : {"TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(std::system((tmux("new-session -d -x 80 -y 24 '" + cmd + "'")).c_str()), 0);
    ASSERT_TRUE(waitScreen("hello.txt")) << screen();
    keys("M-F2");
    ASSERT_TRUE(waitScreen("Test disk")) << screen();
    std::string pid = run(tmux("display-message -p '#{pane_pid}'"));
    ASSERT_FALSE(pid.empty());
    run(std::string("kill -") + signal + " " + pid);
    EXPECT_TRUE(waitGone()) << screen();
  }
}

// Two tagged three-second tones, 440 Hz and 880 Hz, made with sox and ffmpeg.
bool makeTracks(const std::string& folder) {
  const struct {
    const char* name;
    int hz;
    const char* artist;
    const char* title;
  } tracks[] = {{"a", 440, "Alpha", "First"}, {"b", 880, "Beta", "Second"}};
  for (const auto& t : tracks) {
    const std::string wav = folder + "/" + t.name + ".wav";
    const std::string mp3 = folder + "/" + t.name + ".mp3";
    if (std::system(("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 3 sine " +
                     std::to_string(t.hz) + " vol 0.5").c_str()) != 0 ||
        std::system(("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -metadata artist=" +
                     t.artist + " -metadata title=" + t.title + " '" + mp3 + "'").c_str()) != 0) {
      return false;
    }
    std::remove(wav.c_str());
  }
  return true;
}

// What the WAV output recorded, in 100 ms windows: the dominant frequency of each window that
// is not silent, from its zero crossings (pure tones only).
std::vector<int> toneWindows(const std::string& wavPath) {
  std::ifstream in(wavPath, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string bytes = content.str();
  std::vector<int> hz;
  const size_t frameBytes = 4, window = 4410;  // 16-bit stereo at 44.1 kHz
  if (bytes.size() < 44) return hz;
  const auto left = [&](size_t frame) {
    const size_t at = 44 + frame * frameBytes;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  const size_t frames = (bytes.size() - 44) / frameBytes;
  for (size_t start = 0; start + window <= frames; start += window) {
    int crossings = 0, peak = 0;
    for (size_t f = start + 1; f < start + window; ++f) {
      if ((left(f - 1) < 0) != (left(f) < 0)) ++crossings;
      peak = std::max(peak, std::abs(static_cast<int>(left(f))));
    }
    if (peak > 4000) hz.push_back(crossings * 5);  // crossings per 100 ms, two per period
  }
  return hz;
}

// The player in the file manager, as a user meets it: the playlist opened from the disk menu,
// files copied onto it, Enter plays and the list goes on by itself (heard on the WAV output),
// the status line under shortened panels, the player window, a deletion, and after a restart
// the same list opened from the command line, with its help.
TEST_F(Tmux, ThePlayerPlaysAListAndKeepsItAcrossARestart) {
  if (std::system("command -v sox >/dev/null && command -v ffmpeg >/dev/null") != 0)
    GTEST_SKIP() << "sox and ffmpeg make the tracks";
  const std::string music = dir_ + "/music";
  ASSERT_EQ(::mkdir(music.c_str(), 0700), 0);
  ASSERT_TRUE(makeTracks(music));
  const std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config XDG_STATE_HOME=" +
                          dir_ + "/state LIROVANTO_REGISTRY=" + dir_ + "/registry.db LANG=C.UTF-8 " +
                          "TERM=xterm-256color ";
  const auto start = [&](const std::string& wav) {
    const std::string cmd = "exec " + env + "LIROVANTO_AUDIO=wav:" + wav + " " + LIROVANTO_BINARY +
                            " " + music;
    ASSERT_EQ(std::system((tmux("new-session -d -x 100 -y 30 '" + cmd + "'")).c_str()), 0);
    ASSERT_TRUE(waitScreen("b.mp3")) << screen();
  };
  start(dir_ + "/first.wav");

  keys("M-F2");
  ASSERT_TRUE(waitScreen("Lirovanto ")) << screen();
  keys("End Enter");
  ASSERT_TRUE(waitScreen("Lirovanto playlist")) << screen();
  keys("Tab Down Insert Insert F5");
  ASSERT_TRUE(waitScreen("Copy 2 items")) << screen();
  keys("Enter");
  ASSERT_TRUE(waitScreen("  2 │Beta - Second")) << screen();
  EXPECT_TRUE(waitScreen("  1 │Alpha - First                        │ 0:03")) << screen();

  keys("Tab Home Enter C-Up");
  EXPECT_TRUE(waitScreen("| 1/2 | Alpha - First")) << screen();
  EXPECT_TRUE(waitScreen("00:02/00:03 | 2/2 | Beta - Second")) << screen();

  keys("F11");
  ASSERT_TRUE(waitScreen("Plugins")) << screen();
  keys("Enter");
  ASSERT_TRUE(waitScreen("Player window")) << screen();
  keys("Home Enter");
  EXPECT_TRUE(waitScreen("[ Playlist ]")) << screen();
  EXPECT_TRUE(waitScreen("▄▄▄ ▄▄▄")) << screen();
  keys("Escape");  // the key bar shows beneath the window: wait for the window to close
  ASSERT_TRUE(waitOffScreen("[ Playlist ]")) << screen();
  ASSERT_TRUE(waitScreen("10Quit")) << screen();

  keys("Home F8");
  ASSERT_TRUE(waitScreen("Delete \"a.mp3\"")) << screen();
  keys("Enter");
  ASSERT_TRUE(waitScreen("  1 │Beta - Second")) << screen();
  keys("F10");
  ASSERT_TRUE(waitGone()) << screen();

  const std::vector<int> heard = toneWindows(dir_ + "/first.wav");
  const auto windowsNear = [&](int hz) {
    return std::count_if(heard.begin(), heard.end(), [&](int f) { return std::abs(f - hz) <= 20; });
  };
  EXPECT_GE(windowsNear(440), 15) << "the first track, heard";
  EXPECT_GE(windowsNear(880), 15) << "the second track, which followed by itself";

  start(dir_ + "/second.wav");
  keys("player: Enter");
  ASSERT_TRUE(waitScreen("Lirovanto playlist")) << screen();
  EXPECT_TRUE(waitScreen("  1 │Beta - Second")) << screen();
  EXPECT_EQ(screen().find("Alpha - First"), std::string::npos) << screen();
  keys("F1");
  EXPECT_TRUE(waitScreen("Moving files onto the playlist")) << screen();
  keys("Escape");  // the next key follows once the help is closed, not within an Escape sequence
  EXPECT_TRUE(waitOffScreen("Moving files onto the playlist")) << screen();
  keys("F10");
  EXPECT_TRUE(waitGone()) << screen();
}

}  // namespace
