// TmuxTest.cpp: the real lirovanto binary in a tmux session: what a user sees and types, with
// the test plugin and with the player itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <codecvt>
#include <locale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/AudioFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/TmuxSession.h"
#include "testsupport/Wait.h"

namespace {

using lirovanto::testsupport::haveProgram;
using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::readFile;
using lirovanto::testsupport::ScratchFolder;
using lirovanto::testsupport::shellOutput;
using lirovanto::testsupport::sinePcm;
using lirovanto::testsupport::tagArguments;
using lirovanto::testsupport::TmuxSession;
using lirovanto::testsupport::writeWav;

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    folder_.write("hello.txt", "hello\n");
  }

  // Starts `cmd` in a folder holding "tree", opens the playlist on the right and copies the
  // tree onto it (the add goes on when this returns).
  void startAndCopyTree(const std::string& cmd) {
    ASSERT_TRUE(tmux_.start(cmd));
    ASSERT_TRUE(tmux_.waitFor("tree")) << tmux_.screen();
    tmux_.keys("M-F2");
    ASSERT_TRUE(tmux_.waitFor("Lirovanto ")) << tmux_.screen();
    tmux_.keys("End Enter");
    ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
    tmux_.keys("Tab Down F5");
    ASSERT_TRUE(tmux_.waitFor("Copy \"tree\" to")) << tmux_.screen();
    tmux_.keys("Enter");
  }

  // Opens the playlist on the right and copies the two tracks of makeTracks, shown on the
  // left, onto it.
  void copyTracksOntoPlaylist() {
    tmux_.keys("M-F2");
    ASSERT_TRUE(tmux_.waitFor("Lirovanto ")) << tmux_.screen();
    tmux_.keys("End Enter");
    ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
    tmux_.keys("Tab Down Insert Insert F5");
    ASSERT_TRUE(tmux_.waitFor("Copy 2 items")) << tmux_.screen();
    tmux_.keys("Enter");
    ASSERT_TRUE(tmux_.waitFor("  2 │Beta - Second")) << tmux_.screen();
  }

  ScratchFolder folder_{"tmux"};
  const std::string dir_ = folder_.path();
  TmuxSession tmux_;
};

TEST_F(Tmux, HelpAndVersion) {
  const std::string program = LIROVANTO_BINARY;
  EXPECT_NE(shellOutput(program + " --help").find("--plugins DIR"), std::string::npos);
  EXPECT_NE(shellOutput(program + " --version").find("lirovanto "), std::string::npos);
  EXPECT_NE(std::system((program + " --bogus 2>/dev/null").c_str()), 0);
}

TEST_F(Tmux, BrowseOpenAPluginPanelAndQuit) {
  std::string env =
      "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 TERM=xterm-256color ";
  std::string cmd = env + LIROVANTO_BINARY + " --plugins " + TEST_PLUGINS_DIR + " " + dir_;
  ASSERT_TRUE(tmux_.start(cmd));
  ASSERT_TRUE(tmux_.waitFor("hello.txt")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("10Quit")) << tmux_.screen();

  tmux_.keys("M-F1");
  ASSERT_TRUE(tmux_.waitFor("Test disk")) << tmux_.screen();
  tmux_.keys("End Enter");
  ASSERT_TRUE(tmux_.waitFor("Test panel")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("Beta again")) << tmux_.screen();

  tmux_.keys("C-Up");  // shorter panels: one row more than the free row of the start
  tmux_.keys("F10");
  ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  const std::string settings = readFile(dir_ + "/config/lirovanto/manager.conf");
  EXPECT_NE(settings.find("panel_shrink = 2"), std::string::npos) << settings;
  EXPECT_NE(settings.find("left_plugin = \"TestPlugin\""), std::string::npos) << settings;
}

// A command run in a folder whose name sets the window title: the echo of the command shows
// the name as glyphs, and the title stays.
TEST_F(Tmux, TheCommandEchoCannotControlTheTerminal) {
  ASSERT_EQ(::mkdir((dir_ + "/\x1b]2;PWN\x07").c_str(), 0700), 0);
  std::string env =
      "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 TERM=xterm-256color ";
  std::string cmd = env + LIROVANTO_BINARY + " --plugins " + TEST_PLUGINS_DIR + " " + dir_;
  ASSERT_TRUE(tmux_.start(cmd));
  ASSERT_TRUE(tmux_.waitFor("hello.txt")) << tmux_.screen();
  const std::string title = tmux_.display("#{pane_title}");
  tmux_.keys("Home Down Enter");
  ASSERT_TRUE(tmux_.waitFor("←]2;PWN•>")) << tmux_.screen();  // the prompt of the command line
  tmux_.keys("'touch done.txt' Enter");
  ASSERT_TRUE(tmux_.waitFor("done.txt")) << tmux_.screen();  // the command ran after its echo
  EXPECT_EQ(tmux_.display("#{pane_title}"), title);
  tmux_.keys("F10");
  EXPECT_TRUE(tmux_.waitEnded()) << tmux_.screen();
}

TEST_F(Tmux, TerminationSignalsEndEvenWithAMenuOpen) {
  std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 ";
  std::string cmd =
      "exec " + env + LIROVANTO_BINARY + " --plugins " + TEST_PLUGINS_DIR + " " + dir_;
  for (const char* signal : {"TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    ASSERT_TRUE(tmux_.start(cmd, 80, 24));
    ASSERT_TRUE(tmux_.waitFor("hello.txt")) << tmux_.screen();
    tmux_.keys("M-F2");
    ASSERT_TRUE(tmux_.waitFor("Test disk")) << tmux_.screen();
    std::string pid = tmux_.display("#{pane_pid}");
    ASSERT_FALSE(pid.empty());
    shellOutput(std::string("kill -") + signal + " " + pid);
    EXPECT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  }
}

// The folder given on the command line shows on the active panel and in the prompt, also when
// the saved settings had a plugin panel on the active side: that panel comes back on its side,
// and the other side, with the given folder, becomes the active one.
TEST_F(Tmux, TheFolderGivenOnTheCommandLineWins) {
  for (const char* sub : {"saved", "given", "config/lirovanto"}) {
    std::filesystem::create_directories(folder_ / sub);
  }
  folder_.write("saved/only-saved.txt", "");
  folder_.write("given/only-given.txt", "");
  folder_.write("config/lirovanto/manager.conf",
                "left_folder = \"" + dir_ + "/saved\"\nright_folder = \"" + dir_ +
                    "/saved\"\nactive_side = 1\nright_plugin = \"TestPlugin\"\n");
  const std::string cmd = "exec env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ +
                          "/config LANG=C.UTF-8 TERM=xterm-256color " + LIROVANTO_BINARY +
                          " --plugins " + TEST_PLUGINS_DIR + " " + dir_ + "/given";
  ASSERT_TRUE(tmux_.start(cmd));
  ASSERT_TRUE(tmux_.waitFor("only-given.txt")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("Test panel")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor(dir_ + "/given>")) << tmux_.screen();
  EXPECT_EQ(tmux_.screen().find("only-saved.txt"), std::string::npos) << tmux_.screen();
  tmux_.keys("F10");
  ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  const std::string settings = readFile(dir_ + "/config/lirovanto/manager.conf");
  EXPECT_NE(settings.find("left_folder = \"" + dir_ + "/given\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("active_side = 0"), std::string::npos) << settings;
}

// The configuration dialog from the plugins menu: it shows the defaults, every setting changes,
// OK uses the changes at once (the mode in the player window, the volume keys' step, the
// trace file) and they are the ones shown after a restart.
TEST_F(Tmux, TheConfigurationDialogChangesAndKeepsEachSetting) {
  const std::string trace = dir_ + "/chosen.trace";
  const std::string cmd = "exec env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ +
                          "/config XDG_STATE_HOME=" + dir_ + "/state LIROVANTO_REGISTRY=" + dir_ +
                          "/registry.db LANG=C.UTF-8 TERM=xterm-256color LIROVANTO_AUDIO=null " +
                          LIROVANTO_BINARY + " " + dir_;
  const auto openDialog = [&] {
    tmux_.keys("F11");
    ASSERT_TRUE(tmux_.waitFor("Plugins")) << tmux_.screen();
    tmux_.keys("Enter");
    ASSERT_TRUE(tmux_.waitFor("Configuration")) << tmux_.screen();
    tmux_.keys("c");
    ASSERT_TRUE(tmux_.waitFor("Lirovanto configuration")) << tmux_.screen();
  };
  ASSERT_TRUE(tmux_.start(cmd));
  ASSERT_TRUE(tmux_.waitFor("hello.txt")) << tmux_.screen();
  openDialog();
  for (const char* shown :
       {"[ repeat all ]", "[ ] Play at start-up", "[x] Resume where the player ended",
        "[ automatic  ]", "[ ] Write a trace log"}) {
    EXPECT_NE(tmux_.screen().find(shown), std::string::npos) << shown << "\n" << tmux_.screen();
  }
  // The mode twice, auto-play on, resume off, loudness from automatic round to off, the
  // pre-amplification, the step, the trace on from severity 0 into a file of our own.
  tmux_.keys("Space Space");
  ASSERT_TRUE(tmux_.waitFor("[ play once  ]")) << tmux_.screen();
  tmux_.keys("Tab Space Tab Space Tab Space");
  ASSERT_TRUE(tmux_.waitFor("[ off        ]")) << tmux_.screen();
  tmux_.keys("Tab BSpace '-4' Tab BSpace 2 Tab Space Tab BSpace BSpace 0 Tab");
  for (int i = 0; i < 80; ++i) tmux_.keys("BSpace");
  tmux_.keys("'" + trace + "'");
  ASSERT_TRUE(tmux_.waitFor(trace)) << tmux_.screen();
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.waitGone("Lirovanto configuration")) << tmux_.screen();

  // In use at once: the trace is written to the new file, the volume key takes the new step,
  // and the player window shows the new mode.
  EXPECT_TRUE(lirovanto::testsupport::eventually(
      [&] { return readFile(trace).find("DoConfigDialog") != std::string::npos; }));
  tmux_.keys("M-Down");  // stored at once: seen in the registry below
  tmux_.keys("F11");
  ASSERT_TRUE(tmux_.waitFor("Plugins")) << tmux_.screen();
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.waitFor("Player window")) << tmux_.screen();
  tmux_.keys("Home Enter");
  EXPECT_TRUE(tmux_.waitFor("[ play once  ]")) << tmux_.screen();
  tmux_.keys("Escape");
  ASSERT_TRUE(tmux_.waitGone("[ play once  ]")) << tmux_.screen();
  ASSERT_TRUE(tmux_.waitFor("10Quit")) << tmux_.screen();
  tmux_.keys("F10");
  ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();

  // Kept: after a restart the dialog shows every change, and Esc changes nothing.
  ASSERT_TRUE(tmux_.start(cmd));
  ASSERT_TRUE(tmux_.waitFor("hello.txt")) << tmux_.screen();
  openDialog();
  for (const std::string& shown :
       {std::string("[ play once  ]"), std::string("[x] Play at start-up"),
        std::string("[ ] Resume where the player ended"), std::string("[ off        ]"),
        std::string("[x] Write a trace log"), trace}) {
    EXPECT_TRUE(tmux_.waitFor(shown)) << shown << "\n" << tmux_.screen();
  }
  // The screen row that holds Label, from the label on.
  const auto row = [&](const std::string& Label) {
    const std::string screen = tmux_.screen();
    const std::size_t at = screen.find(Label);
    return at == std::string::npos ? std::string() : screen.substr(at, screen.find('\n', at) - at);
  };
  EXPECT_NE(row("Pre-amplification").find(" -4 "), std::string::npos) << tmux_.screen();
  EXPECT_NE(row("Volume step").find(" 2 "), std::string::npos) << tmux_.screen();
  EXPECT_NE(row("From severity").find(" 0 "), std::string::npos) << tmux_.screen();
  tmux_.keys("Space Escape");
  ASSERT_TRUE(tmux_.waitGone("Lirovanto configuration")) << tmux_.screen();
  tmux_.keys("F10");
  ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  const std::string registry =
      shellOutput(std::string("LIROVANTO_REGISTRY=") + dir_ + "/registry.db " +
                  LIROVANTO_REG_BINARY + " show '\\Software\\Far\\Plugins\\Lirovanto'");
  // Each value's line of the listing.
  const auto stored = [&](const std::string& Name) {
    const std::size_t at = registry.find("\"" + Name + "\"");
    return at == std::string::npos ? std::string()
                                   : registry.substr(at, registry.find('\n', at) - at);
  };
  const std::pair<const char*, const char*> values[] = {{"PlayMode", "(2)"},
                                                        {"AutoPlay", "(1)"},
                                                        {"Resume", "(0)"},
                                                        {"Loudness", "(0)"},
                                                        {"LoudnessPreamp", "0xfffffffc"},
                                                        {"VolumeStep", "(2)"},
                                                        {"Volume", "(98)"},
                                                        {"TraceEnabled", "(1)"},
                                                        {"TraceFromSeverity", "(0)"},
                                                        {"TraceFileName", "chosen.trace"}};
  for (const auto& [name, value] : values) {
    EXPECT_NE(stored(name).find(value), std::string::npos) << name << "\n" << registry;
  }
}

// A crash ends the program, and the terminal is the shell's again: the main screen, no mouse
// reporting, the cursor shown, the keypad and the tty's line mode as they were.
TEST_F(Tmux, AFatalSignalGivesTheTerminalBack) {
  const std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 ";
  const std::string cmd = "ulimit -c 0; " + env + LIROVANTO_BINARY + " --plugins " +
                          TEST_PLUGINS_DIR + " " + dir_ +
                          "; echo \"ended $?\"; echo \"mode: $(stty -a | tr -s \" ;\" \"\\n\\n\" | "
                          "grep -xE -- \"-?(icanon|echo)\" | tr \"\\n\" \" \")\"; sleep 600";
  const auto flags = [&](const std::string& Format) {
    std::string shown = tmux_.display(Format);
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
  };
  ASSERT_TRUE(tmux_.start(cmd, 80, 24));
  ASSERT_TRUE(tmux_.waitFor("hello.txt")) << tmux_.screen();
  ASSERT_EQ(flags("#{alternate_on} #{mouse_sgr_flag}"), "1 1");
  const std::string shell = tmux_.display("#{pane_pid}");
  std::string pid = shellOutput("ps -o pid= --ppid " + shell);
  pid.erase(std::remove_if(pid.begin(), pid.end(), ::isspace), pid.end());
  ASSERT_FALSE(pid.empty());
  shellOutput("kill -SEGV " + pid);
  ASSERT_TRUE(tmux_.waitFor("ended 139")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("mode: icanon echo")) << tmux_.screen();
  EXPECT_EQ(flags("#{alternate_on} #{mouse_standard_flag} #{mouse_button_flag} "
                  "#{mouse_sgr_flag} #{cursor_flag} #{keypad_flag}"),
            "0 0 0 0 1 0");
}

// Two tagged three-second tones, 440 Hz and 880 Hz, made with sox and ffmpeg.
bool makeTracks(const std::string& folder) {
  const struct {
    const char* name;
    const char* hz;
    const char* artist;
    const char* title;
  } tracks[] = {{"a", "440", "Alpha", "First"}, {"b", "880", "Beta", "Second"}};
  for (const auto& t : tracks) {
    if (!makeTone(folder + "/" + t.name + ".mp3", {3, t.hz}, tagArguments(t.artist, t.title))) {
      return false;
    }
  }
  return true;
}

// What the WAV output recorded, in 100 ms windows: the dominant frequency of each window that
// is not silent, from its zero crossings (pure tones only).
std::vector<int> toneWindows(const std::string& wavPath) {
  const std::string bytes = readFile(wavPath);
  std::vector<int> hz;
  const size_t frameBytes = 4, window = 4410;  // 16-bit stereo at 44.1 kHz
  if (bytes.size() < 44) return hz;
  const auto left = [&](size_t frame) {
    const size_t at = 44 + frame * frameBytes;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                static_cast<uint8_t>(bytes[at + 1]) << 8);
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
  if (!haveProgram("sox") || !haveProgram("ffmpeg")) {
    GTEST_SKIP() << "sox and ffmpeg make the tracks";
  }
  const std::string music = dir_ + "/music";
  ASSERT_EQ(::mkdir(music.c_str(), 0700), 0);
  ASSERT_TRUE(makeTracks(music));
  const std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ +
                          "/config XDG_STATE_HOME=" + dir_ + "/state LIROVANTO_REGISTRY=" + dir_ +
                          "/registry.db LANG=C.UTF-8 " + "TERM=xterm-256color ";
  const auto start = [&](const std::string& wav) {
    const std::string cmd =
        "exec " + env + "LIROVANTO_AUDIO=wav:" + wav + " " + LIROVANTO_BINARY + " " + music;
    ASSERT_TRUE(tmux_.start(cmd));
    ASSERT_TRUE(tmux_.waitFor("b.mp3")) << tmux_.screen();
  };
  start(dir_ + "/first.wav");

  ASSERT_NO_FATAL_FAILURE(copyTracksOntoPlaylist());
  EXPECT_TRUE(tmux_.waitFor("  1 │Alpha - First                        │ 0:03")) << tmux_.screen();

  tmux_.keys("Tab Home Enter C-Up");
  EXPECT_TRUE(tmux_.waitFor("| 1/2 | 100% | Alpha - First")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("00:02/00:03 | 2/2 | 100% | Beta - Second")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("  2\u25BA│Beta - Second")) << tmux_.screen();
  EXPECT_EQ(tmux_.display("#{pane_title}").rfind("Beta - Second - Lirovanto", 0), 0u)
      << tmux_.display("#{pane_title}");

  // The global key pauses and resumes from the file panel; the mark and the status line follow.
  tmux_.keys("Tab C-M-p");
  EXPECT_TRUE(tmux_.waitFor("\u2016│")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor(" paused | ")) << tmux_.screen();
  tmux_.keys("C-M-p");
  EXPECT_TRUE(tmux_.waitFor("\u25BA│")) << tmux_.screen();
  tmux_.keys("Tab");

  tmux_.keys("F11");
  ASSERT_TRUE(tmux_.waitFor("Plugins")) << tmux_.screen();
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.waitFor("Player window")) << tmux_.screen();
  tmux_.keys("Home Enter");
  EXPECT_TRUE(tmux_.waitFor("[ Playlist ]")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("▄▄▄ ▄▄▄")) << tmux_.screen();
  tmux_.keys("Escape");  // the key bar shows beneath the window: wait for the window to close
  ASSERT_TRUE(tmux_.waitGone("[ Playlist ]")) << tmux_.screen();
  ASSERT_TRUE(tmux_.waitFor("10Quit")) << tmux_.screen();

  tmux_.keys("Home F8");
  ASSERT_TRUE(tmux_.waitFor("Delete \"a.mp3\"")) << tmux_.screen();
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.waitFor("  1\u25BA│Beta - Second")) << tmux_.screen();
  tmux_.keys("F10");
  ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();

  const std::vector<int> heard = toneWindows(dir_ + "/first.wav");
  const auto windowsNear = [&](int hz) {
    return std::count_if(heard.begin(), heard.end(), [&](int f) { return std::abs(f - hz) <= 20; });
  };
  EXPECT_GE(windowsNear(440), 15) << "the first track, heard";
  EXPECT_GE(windowsNear(880), 15) << "the second track, which followed by itself";

  start(dir_ + "/second.wav");
  // The playlist panel is back on its side by itself; the command opens it on the other.
  ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
  tmux_.keys("player: Enter");
  ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("  1\u2016│Beta - Second")) << tmux_.screen();  // resumes there
  EXPECT_EQ(tmux_.screen().find("Alpha - First"), std::string::npos) << tmux_.screen();
  tmux_.keys("F1");
  EXPECT_TRUE(tmux_.waitFor("Moving files onto the playlist")) << tmux_.screen();
  // The next key follows once the help is closed, not within an Escape sequence.
  tmux_.keys("Escape");
  EXPECT_TRUE(tmux_.waitGone("Moving files onto the playlist")) << tmux_.screen();
  tmux_.keys("F10");
  EXPECT_TRUE(tmux_.waitEnded()) << tmux_.screen();
}

// The player in a terminal with a registry, settings and music of a test's own (Count
// tracks of 40 s, 1.wav to Count.wav, on the null output at real time).
class TmuxPlayer : public Tmux {
 protected:
  void makeMusic(int Count) {
    ASSERT_EQ(::mkdir(music_.c_str(), 0700), 0);
    for (int track = 1; track <= Count; ++track) {
      writeWav(music_ + "/" + std::to_string(track) + ".wav", sinePcm(40, 220.0 * track, 0.3));
    }
  }
  // A runtime folder of its own: no other player's remote control reaches this one. Started
  // without a folder, the panels come back as they were left.
  void start(bool inMusic = true) {
    ::mkdir((dir_ + "/run").c_str(), 0700);
    const std::string cmd =
        "exec env HOME=" + dir_ + " XDG_RUNTIME_DIR=" + dir_ + "/run XDG_CONFIG_HOME=" + dir_ +
        "/config XDG_STATE_HOME=" + dir_ + "/state LIROVANTO_REGISTRY=" + dir_ +
        "/registry.db LANG=C.UTF-8 TERM=xterm-256color " + "LIROVANTO_AUDIO=null " +
        LIROVANTO_BINARY + (inMusic ? " " + music_ : "");
    ASSERT_TRUE(tmux_.start(cmd));
    ASSERT_TRUE(tmux_.waitFor("1.wav")) << tmux_.screen();
  }
  // Opens the playlist on the right and copies every track of the music folder onto it; the
  // playlist panel is the active one then.
  void addEverything(int Count) {
    tmux_.keys("M-F2");
    ASSERT_TRUE(tmux_.waitFor("Lirovanto ")) << tmux_.screen();
    tmux_.keys("End Enter");
    ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
    tmux_.keys("Tab Down");
    for (int track = 0; track < Count; ++track) tmux_.keys("Insert");
    tmux_.keys("F5");
    ASSERT_TRUE(tmux_.waitFor("Copy " + std::to_string(Count) + " items")) << tmux_.screen();
    tmux_.keys("Enter");
    ASSERT_TRUE(tmux_.waitFor("  " + std::to_string(Count) + " │" + std::to_string(Count) + ".wav"))
        << tmux_.screen();
    tmux_.keys("Tab");
  }
  // The status line: the row that starts with "[ ", or "".
  std::string statusLine() const {
    const std::string screen = tmux_.screen();
    for (size_t at = 0; at < screen.size();) {
      const size_t end = std::min(screen.find('\n', at), screen.size());
      if (screen.compare(at, 2, "[ ") == 0) return screen.substr(at, end - at);
      at = end + 1;
    }
    return "";
  }
  // The entry number the status line shows ("| n/Count |"), 0 when it shows none.
  int shownEntry(int Count) const {
    const std::string line = statusLine();
    const size_t slash = line.find("/" + std::to_string(Count) + " |");
    const size_t bar = line.rfind("| ", slash);
    if (slash == std::string::npos || bar == std::string::npos) return 0;
    return std::atoi(line.substr(bar + 2, slash - bar - 2).c_str());
  }
  void quit() {
    tmux_.keys("F10");
    ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  }

  const std::string music_ = dir_ + "/music";
};

// After a restart the track that was playing is shown as what Play resumes: marked paused, with
// the cursor on it, and the status line tells its position from the start. Enter goes on there.
TEST_F(TmuxPlayer, TheResumeEntryIsShownAtStart) {
  ASSERT_NO_FATAL_FAILURE(makeMusic(3));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(addEverything(3));
  tmux_.keys("Home Down Enter");
  ASSERT_TRUE(tmux_.waitFor("00:02/00:40 | 2/3 |")) << tmux_.screen();
  ASSERT_NO_FATAL_FAILURE(quit());

  ASSERT_NO_FATAL_FAILURE(start(false));
  ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("  2\u2016│2.wav")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor(" paused | 2/3 | 100% | 2.wav")) << tmux_.screen();
  EXPECT_EQ(statusLine().rfind("[ 00:0", 0), 0u) << statusLine();
  tmux_.keys("Enter");  // plays the entry under the cursor, from where it was
  EXPECT_TRUE(tmux_.waitFor("  2\u25BA│2.wav")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitGone(" paused | ")) << tmux_.screen();
  EXPECT_EQ(shownEntry(3), 2) << statusLine();
  EXPECT_EQ(statusLine().find("[ 00:00/"), std::string::npos) << statusLine();
  ASSERT_NO_FATAL_FAILURE(quit());
}

// In shuffle, the global Previous key goes back through the tracks heard, Next forward again
// through them, and after a restart Previous still knows them.
TEST_F(TmuxPlayer, ShufflePreviousGoesBackThroughWhatWasHeard) {
  constexpr int Count = 6;
  ASSERT_NO_FATAL_FAILURE(makeMusic(Count));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(addEverything(Count));
  tmux_.keys("C-p C-p C-p");  // repeat one, play once, shuffle
  tmux_.keys("Home Enter");
  ASSERT_TRUE(tmux_.waitFor("| 1/6 |")) << tmux_.screen();
  ASSERT_TRUE(tmux_.waitFor(" shuffle ]")) << tmux_.screen();
  std::vector<int> heard = {1};
  for (int next = 0; next < 3; ++next) {
    tmux_.keys("M-NPage");
    const int before = heard.back();
    ASSERT_TRUE(tmux_.waitGone("| " + std::to_string(before) + "/6 |")) << tmux_.screen();
    heard.push_back(shownEntry(Count));
  }
  const auto shows = [&](int Entry) {
    return tmux_.waitFor("| " + std::to_string(Entry) + "/6 |");
  };
  SCOPED_TRACE(::testing::Message()
               << "heard " << heard[0] << " " << heard[1] << " " << heard[2] << " " << heard[3]);
  tmux_.keys("M-PPage");
  EXPECT_TRUE(shows(heard[2])) << tmux_.screen();
  tmux_.keys("M-PPage");
  EXPECT_TRUE(shows(heard[1])) << tmux_.screen();
  tmux_.keys("M-NPage");
  EXPECT_TRUE(shows(heard[2])) << tmux_.screen();
  tmux_.keys("M-NPage");
  EXPECT_TRUE(shows(heard[3])) << tmux_.screen();
  ASSERT_NO_FATAL_FAILURE(quit());

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(shows(heard[3])) << tmux_.screen();
  for (int back = 2; back >= 0; --back) {
    tmux_.keys("M-PPage");
    EXPECT_TRUE(shows(heard[static_cast<size_t>(back)])) << tmux_.screen();
  }
  ASSERT_NO_FATAL_FAILURE(quit());
}

// A folder tree copied onto the playlist with F5, read slowly (LIROVANTO_ADD_PACE_MS): the
// progress box shows, Esc asks whether to stop, "go on" lets the add finish, and one summary
// says what came in and what was left out.
TEST_F(Tmux, AFolderTreeAddsWithAProgressBoxAndOneSummary) {
  if (!haveProgram("sox")) GTEST_SKIP() << "sox makes the track";
  const std::string tree = dir_ + "/music/tree";
  ASSERT_TRUE(makeTone(dir_ + "/tone.wav", {0.2}));
  for (int disc = 1; disc <= 2; ++disc) {
    const std::string folder = tree + "/disc " + std::to_string(disc);
    std::filesystem::create_directories(folder);
    for (int track = 1; track <= 12; ++track) {
      std::filesystem::copy_file(dir_ + "/tone.wav", folder + "/" + std::to_string(track) + ".wav");
    }
  }
  std::ofstream(tree + "/notes.txt") << "not music";
  const std::string cmd = "exec env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ +
                          "/config XDG_STATE_HOME=" + dir_ + "/state LIROVANTO_REGISTRY=" + dir_ +
                          "/registry.db LANG=C.UTF-8 TERM=xterm-256color LIROVANTO_AUDIO=null " +
                          "LIROVANTO_ADD_PACE_MS=400 " + LIROVANTO_BINARY + " " + dir_ + "/music";
  ASSERT_NO_FATAL_FAILURE(startAndCopyTree(cmd));
  ASSERT_TRUE(tmux_.waitFor("Adding music")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("Files looked at: 25")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor(" of 24")) << tmux_.screen();
  tmux_.keys("Escape");
  ASSERT_TRUE(tmux_.waitFor("Stop adding?")) << tmux_.screen();
  tmux_.keys("M-c");
  ASSERT_TRUE(tmux_.waitFor("24 added to the playlist.")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("1 file is not music: notes.txt")) << tmux_.screen();
  EXPECT_EQ(tmux_.screen().find("Adding music"), std::string::npos) << tmux_.screen();
  tmux_.keys("Enter");
  EXPECT_TRUE(tmux_.waitFor(" 13 │1.wav")) << tmux_.screen();
  tmux_.keys("F10");
  EXPECT_TRUE(tmux_.waitEnded()) << tmux_.screen();
}

// The player quit (the terminal closed, the session ended) while a long add or the opening of
// a long list goes on: the add ends and is saved before the program does, the list opening is
// saved as it was, and a restart finds the stored list whole, every group complete.
TEST_F(Tmux, AQuitDuringALongAddOrAListOpeningLosesNothing) {
  if (!haveProgram("sox")) GTEST_SKIP() << "sox makes the track";
  const std::string tree = dir_ + "/music/tree";
  ASSERT_TRUE(makeTone(dir_ + "/tone.wav", {0.2}));
  std::filesystem::create_directories(tree);
  for (int track = 1; track <= 24; ++track) {
    std::filesystem::copy_file(dir_ + "/tone.wav", tree + "/" + std::to_string(track) + ".wav");
  }
  const std::string registry = "LIROVANTO_REGISTRY=" + dir_ + "/registry.db ";
  const std::string cmd = "exec env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ +
                          "/config XDG_STATE_HOME=" + dir_ + "/state " + registry +
                          "LANG=C.UTF-8 TERM=xterm-256color LIROVANTO_AUDIO=null "
                          "LIROVANTO_ADD_PACE_MS=150 " +
                          LIROVANTO_BINARY + " " + dir_ + "/music";
  // The stored list: how many groups, and whether each of them is complete.
  const auto stored = [&] {
    const std::string shown = shellOutput("env " + registry + LIROVANTO_REG_BINARY +
                                          " show '\\Software\\Far\\Plugins\\Lirovanto\\Playlist'");
    std::map<std::string, int> values;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t quote = line.find('"');
      if (quote == std::string::npos) continue;
      values[line.substr(quote + 1,
                         line.find(' ', line.find_first_not_of(' ', quote + 1)) - quote - 1)]++;
    }
    for (const auto& [group, count] : values) {
      if (count != 4) return -1;
    }
    return static_cast<int>(values.size());
  };
  const auto quit = [&] {
    shellOutput("kill -TERM " + tmux_.display("#{pane_pid}"));
    ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  };

  ASSERT_NO_FATAL_FAILURE(startAndCopyTree(cmd));
  ASSERT_TRUE(tmux_.waitFor("Files read:")) << tmux_.screen();
  quit();
  EXPECT_EQ(stored(), 24);

  // A list long enough that opening its panel takes a while, quit as the panel comes back.
  std::ofstream list(dir_ + "/long.reg");
  list << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Far\\Plugins\\Lirovanto\\Playlist]\n";
  constexpr int Long = 30000;
  for (int i = 0; i < Long; ++i) {
    char group[16];
    std::snprintf(group, sizeof group, "%4d ", i);
    list << '"' << group << "Path\"=\"" << tree << "/\"\n\"" << group << "FileName\"=\""
         << i % 24 + 1 << ".wav\"\n\"" << group << "Desc\"=\"Entry " << i << "\"\n\"" << group
         << "Time\"=dword:000000c8\n";
  }
  list.close();
  ASSERT_EQ(shellOutput("env " + registry + LIROVANTO_REG_BINARY + " import " + dir_ +
                        "/long.reg && echo imported"),
            "imported\n");
  ASSERT_TRUE(tmux_.start(cmd));
  ASSERT_TRUE(tmux_.waitFor("tree")) << tmux_.screen();
  quit();
  EXPECT_EQ(stored(), Long);
  ASSERT_TRUE(tmux_.start(cmd));
  EXPECT_TRUE(tmux_.waitFor("Entry 0 ")) << tmux_.screen();
  tmux_.keys("F10");
  EXPECT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  EXPECT_EQ(stored(), Long);
}

// The screen row that holds `text`, as characters (each of these rows' characters takes one
// column); empty when no row holds it.
std::u32string rowWith(const std::string& screen, const std::string& text) {
  for (size_t start = 0; start < screen.size();) {
    const size_t end = std::min(screen.find('\n', start), screen.size());
    const std::string row = screen.substr(start, end - start);
    if (row.find(text) != std::string::npos) {
      return std::wstring_convert<std::codecvt_utf8<char32_t>, char32_t>().from_bytes(row);
    }
    start = end + 1;
  }
  return {};
}

// "Save playlist as" as a user meets it in English and in Russian: both buttons visible side by
// side and centred under the name, a closing box that counts the saved entries in the
// language's own plural, and a question before the file saved a moment ago is replaced.
TEST_F(Tmux, SavePlaylistAsShowsBothButtonsCentredInEveryLanguage) {
  if (!haveProgram("sox") || !haveProgram("ffmpeg")) {
    GTEST_SKIP() << "sox and ffmpeg make the tracks";
  }
  const std::string music = dir_ + "/music";
  ASSERT_EQ(::mkdir(music.c_str(), 0700), 0);
  ASSERT_TRUE(makeTracks(music));
  const std::string config = dir_ + "/config/lirovanto";
  std::filesystem::create_directories(config);
  // Started in the music folder: the name offered is the current folder's playlist.m3u8.
  const std::string cmd = "cd " + music + " && exec env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ +
                          "/config XDG_STATE_HOME=" + dir_ + "/state LIROVANTO_REGISTRY=" + dir_ +
                          "/registry.db LANG=C.UTF-8 TERM=xterm-256color " +
                          "LIROVANTO_AUDIO=null " + LIROVANTO_BINARY + " " + music;
  struct Language {
    const char* code;
    const char* title;
    const char* save;
    const char* cancel;
    const char* replace;  // the question before the file of the first run is replaced
    const char* saved;
  };
  const Language languages[] = {
      {"en", "Save playlist as", "[ Save ]", "[ Cancel ]", "", "Saved 2 entries to "},
      {"ru", "Сохранить список как", "[ Сохранить ]", "[ Отмена ]", "уже существует. Заменить?",
       "Сохранены 2 записи в "},
  };
  for (const Language& l : languages) {
    SCOPED_TRACE(l.code);
    std::ofstream(config + "/manager.conf", std::ios::app) << "language = " << l.code << "\n";
    ASSERT_TRUE(tmux_.start(cmd));
    ASSERT_TRUE(tmux_.waitFor("b.mp3")) << tmux_.screen();
    if (std::string(l.code) == "en") {  // the list of the first run stays for the second
      ASSERT_NO_FATAL_FAILURE(copyTracksOntoPlaylist());
    }
    tmux_.keys("F11");
    ASSERT_TRUE(tmux_.waitFor("Lirovanto")) << tmux_.screen();
    tmux_.keys("Enter");
    ASSERT_TRUE(tmux_.waitFor(l.title)) << tmux_.screen();
    tmux_.keys("End Enter");  // the last item of the player's menu
    ASSERT_TRUE(tmux_.waitFor(l.cancel)) << tmux_.screen();
    // Both buttons whole, one column apart, the pair centred between the box's sides.
    const std::string screen = tmux_.screen();
    const std::u32string row = rowWith(screen, l.save);
    const auto wide = [](const char* text) {
      return std::wstring_convert<std::codecvt_utf8<char32_t>, char32_t>().from_bytes(text);
    };
    const size_t save = row.find(wide(l.save));
    const size_t cancel = row.find(wide(l.cancel));
    ASSERT_NE(save, std::u32string::npos) << screen;
    ASSERT_NE(cancel, std::u32string::npos) << screen;
    EXPECT_EQ(cancel, save + wide(l.save).size() + 1) << screen;
    const size_t left = row.rfind(U'║', save), right = row.find(U'║', cancel);
    ASSERT_NE(left, std::u32string::npos) << screen;
    ASSERT_NE(right, std::u32string::npos) << screen;
    const long before = static_cast<long>(save - left - 1);
    const long after = static_cast<long>(right - (cancel + wide(l.cancel).size()));
    EXPECT_LE(std::labs(before - after), 1) << screen;
    tmux_.keys("Enter");
    if (*l.replace != 0) {
      ASSERT_TRUE(tmux_.waitFor(l.replace)) << tmux_.screen();
      tmux_.keys("Enter");
    }
    ASSERT_TRUE(tmux_.waitFor(l.saved)) << tmux_.screen();
    tmux_.keys("Enter");
    ASSERT_TRUE(tmux_.waitGone(l.saved)) << tmux_.screen();
    tmux_.keys("F10");
    ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  }
  EXPECT_NE(readFile(music + "/playlist.m3u8").find(",Beta - Second\nb.mp3\n"), std::string::npos)
      << readFile(music + "/playlist.m3u8");
}

}  // namespace
