// TmuxTest.cpp: the real lirovanto binary in a tmux session: what a user sees and types, with
// the test plugin and with the player itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <codecvt>
#include <locale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/AudioFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/TmuxSession.h"

namespace {

using lirovanto::testsupport::haveProgram;
using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::readFile;
using lirovanto::testsupport::ScratchFolder;
using lirovanto::testsupport::shellOutput;
using lirovanto::testsupport::tagArguments;
using lirovanto::testsupport::TmuxSession;

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    folder_.write("hello.txt", "hello\n");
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

  tmux_.keys("M-F2");
  ASSERT_TRUE(tmux_.waitFor("Lirovanto ")) << tmux_.screen();
  tmux_.keys("End Enter");
  ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
  tmux_.keys("Tab Down Insert Insert F5");
  ASSERT_TRUE(tmux_.waitFor("Copy 2 items")) << tmux_.screen();
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.waitFor("  2 │Beta - Second")) << tmux_.screen();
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
  EXPECT_TRUE(tmux_.waitFor("  1 │Beta - Second")) << tmux_.screen();
  EXPECT_EQ(tmux_.screen().find("Alpha - First"), std::string::npos) << tmux_.screen();
  tmux_.keys("F1");
  EXPECT_TRUE(tmux_.waitFor("Moving files onto the playlist")) << tmux_.screen();
  // The next key follows once the help is closed, not within an Escape sequence.
  tmux_.keys("Escape");
  EXPECT_TRUE(tmux_.waitGone("Moving files onto the playlist")) << tmux_.screen();
  tmux_.keys("F10");
  EXPECT_TRUE(tmux_.waitEnded()) << tmux_.screen();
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
  ASSERT_TRUE(tmux_.start(cmd));
  ASSERT_TRUE(tmux_.waitFor("tree")) << tmux_.screen();
  tmux_.keys("M-F2");
  ASSERT_TRUE(tmux_.waitFor("Lirovanto ")) << tmux_.screen();
  tmux_.keys("End Enter");
  ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
  tmux_.keys("Tab Down F5");
  ASSERT_TRUE(tmux_.waitFor("Copy \"tree\" to")) << tmux_.screen();
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.waitFor("Adding music")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("Files looked at: 25")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor(" of 24")) << tmux_.screen();
  tmux_.keys("Escape");
  ASSERT_TRUE(tmux_.waitFor("Stop adding?")) << tmux_.screen();
  tmux_.keys("M-c");
  ASSERT_TRUE(tmux_.waitFor("24 added to the playlist.")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("1 could not be read: notes.txt")) << tmux_.screen();
  EXPECT_EQ(tmux_.screen().find("Adding music"), std::string::npos) << tmux_.screen();
  tmux_.keys("Enter");
  EXPECT_TRUE(tmux_.waitFor(" 13 │1.wav")) << tmux_.screen();
  tmux_.keys("F10");
  EXPECT_TRUE(tmux_.waitEnded()) << tmux_.screen();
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
      tmux_.keys("M-F2");
      ASSERT_TRUE(tmux_.waitFor("Lirovanto ")) << tmux_.screen();
      tmux_.keys("End Enter");
      ASSERT_TRUE(tmux_.waitFor("Lirovanto playlist")) << tmux_.screen();
      tmux_.keys("Tab Down Insert Insert F5");
      ASSERT_TRUE(tmux_.waitFor("Copy 2 items")) << tmux_.screen();
      tmux_.keys("Enter");
      ASSERT_TRUE(tmux_.waitFor("  2 │Beta - Second")) << tmux_.screen();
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
