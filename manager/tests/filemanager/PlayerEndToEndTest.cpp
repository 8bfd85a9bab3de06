// PlayerEndToEndTest.cpp: the player itself in the headless file manager, in this process, so
// that the sanitizers watch the host, the plugin, its monitor thread and the sound library at
// work together: copy onto the playlist, play, the status line, delete, and a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "HostFixture.h"
#include "FarKeys.h"
#include "fmod.h"
#include "testsupport/AudioFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/SessionBus.h"
#include "testsupport/Wait.h"
#include "ui/Services.h"

namespace lv::test {
namespace {

// A mono 16-bit WAV of `seconds` of a 440 Hz tone.
void writeTone(const std::string& path, double seconds) {
  const uint32_t rate = 44100, frames = static_cast<uint32_t>(seconds * rate), bytes = frames * 2;
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + bytes);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out << "data";
  u32(bytes);
  for (uint32_t i = 0; i < frames; ++i)
    u16(static_cast<uint16_t>(
        static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440 * i / rate))));
}

class PlayerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module and its sound library stay mapped after the host lets them go, so that the
    // leak checker reads their static state as reachable.
    const std::string folder = std::string(LIROVANTO_PLUGINS_DIR) + "/Lirovanto/";
    ASSERT_NE(::dlopen((folder + "Lirovanto.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE),
              nullptr)
        << ::dlerror();
    ::dlopen((folder + FMOD_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ::setenv("LIROVANTO_REGISTRY", (state_.path() + "/registry.db").c_str(), 1);
    ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", state_.path().c_str(), 1);
    ::setenv("LIROVANTO_AUDIO", "null", 1);
    ::setenv("XDG_CACHE_HOME", (state_.path() + "/cache").c_str(), 1);
    writeTone(music_.path() + "/a.wav", 1.5);
    writeTone(music_.path() + "/b.wav", 1.5);
  }
  void TearDown() override {
    stop();
    for (const char* name :
         {"LIROVANTO_REGISTRY", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "LIROVANTO_AUDIO",
          "LIROVANTO_ADD_PACE_MS", "PULSE_SERVER", "XDG_CACHE_HOME"})
      ::unsetenv(name);
    uiSetLanguage("en");
  }

  // Starts the player and waits until its remote control listens, unless it is known not to.
  void start(const std::string& language = "en",
             const std::map<std::string, std::string>& keys = {},
             const std::string& rightPlugin = "", bool remoteListens = true) {
    ui_ = &Ui::startHeadless(100, 30);
    uiSetLanguage(language);
    host_ = std::make_unique<PluginHost>();
    ASSERT_TRUE(host_->loadFolder(LIROVANTO_PLUGINS_DIR, language).empty());
    Settings settings;
    settings.leftFolder = settings.rightFolder = music_.path();
    settings.keys = keys;
    settings.rightPlugin = rightPlugin;
    window_ = std::make_unique<PanelsWindow>(*host_, settings, "");
    loop_ = std::thread([this] { ui_->run(*window_); });
    ASSERT_TRUE(console().waitForText("b.wav"));
    if (!remoteListens) return;
    // The panels are drawn before the plugins start; the player is up once its remote control
    // listens.
    const std::string socket = state_.path() + "/lirovanto/player.sock";
    ASSERT_TRUE(lirovanto::testsupport::eventually([&] {
      return ::access(socket.c_str(), F_OK) == 0;
    })) << "the player did not start";
  }
  void stop() {
    if (!window_) return;
    window_->requestQuit();
    loop_.join();
    lastSettings_ = window_->currentSettings();
    Ui::stop();
    window_.reset();
    host_.reset();
  }
  HeadlessConsole& console() { return *ui_->headless(); }
  // Waits for the status line, the row that starts with "[ ".
  bool waitStatus(const std::string& part) {
    return console().waitUntil([&] {
      for (int y = 0; y < console().size().height; ++y) {
        const std::string row = console().row(y);
        if (row.rfind("[ ", 0) == 0 && row.find(part) != std::string::npos) return true;
      }
      return false;
    });
  }

  // lirovanto-remote with these arguments: what it printed, or "failed: " and its errors.
  static std::string remote(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {LIROVANTO_REMOTE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const lirovanto::testsupport::ProgramRun run = lirovanto::testsupport::runCapturing(argv);
    return run.code == 0 ? run.out : "failed: " + run.err;
  }
  // Field `field` of the remote status line (0 state, 1 position, 3 index, 5 volume).
  static std::string statusField(int field) {
    std::string line = remote({"status"});
    for (int i = 0; i < field; ++i) line.erase(0, line.find('\t') + 1);
    return line.substr(0, line.find_first_of("\t\n"));
  }
  static bool waitField(int field, const std::string& value) {
    return lirovanto::testsupport::eventually([&] { return statusField(field) == value; });
  }
  static double position() { return std::stod("0" + statusField(1)); }
  // playerctl for the player on the session bus: what it printed without the last line end, or
  // "failed: " and its errors.
  static std::string playerctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"playerctl", "-p", "lirovanto"});
    const lirovanto::testsupport::ProgramRun run = lirovanto::testsupport::runCapturing(args);
    if (run.code != 0) return "failed: " + run.err;
    return run.out.substr(0, run.out.find_last_not_of('\n') + 1);
  }

  ScratchFolder music_{"fm"}, state_{"fm"};
  Settings lastSettings_;  // what the last window that stopped would save
  Ui* ui_ = nullptr;
  std::unique_ptr<PluginHost> host_;
  std::unique_ptr<PanelsWindow> window_;
  std::thread loop_;
};

TEST_F(PlayerEndToEnd, CopyPlayOnDeleteAndFindTheListAfterARestart) {
  start();
  console().pushKeys({KEY_ALT | KEY_F2, KEY_END, KEY_ENTER});
  ASSERT_TRUE(console().waitForText("Lirovanto playlist")) << console().text();
  console().pushKeys({KEY_TAB, KEY_DOWN, KEY_INS, KEY_INS, KEY_F5});
  ASSERT_TRUE(console().waitForText("Copy 2 items")) << console().text();
  console().pushKey(KEY_ENTER);
  ASSERT_TRUE(console().waitForText("  2 │b.wav")) << console().text();
  EXPECT_TRUE(console().contains("  1 │a.wav")) << console().text();

  console().pushKeys({KEY_TAB, KEY_HOME, KEY_ENTER, KEY_CTRL | KEY_UP});
  EXPECT_TRUE(waitStatus("| 1/2 | 100% | a.wav")) << console().text();
  EXPECT_TRUE(waitStatus("| 2/2 | 100% | b.wav"))
      << console().text() << "the list plays on by itself";
  EXPECT_TRUE(console().waitUntil([&] { return console().title() == "b.wav - Lirovanto"; }))
      << console().title();

  console().pushKeys({KEY_HOME, KEY_F8});
  ASSERT_TRUE(console().waitForText("Delete \"a.wav\"")) << console().text();
  console().pushKey(KEY_ENTER);
  // b.wav plays on, now as entry 1, marked after its number.
  ASSERT_TRUE(console().waitForText("  1\u25BA│b.wav")) << console().text();
  EXPECT_FALSE(console().contains("│a.wav")) << console().text();
  stop();

  start();
  console().pushText("player:");
  console().pushKey(KEY_ENTER);
  ASSERT_TRUE(console().waitForText("Lirovanto playlist")) << console().text();
  // The track that played at the stop is shown as what Play resumes.
  EXPECT_TRUE(console().waitForText("  1\u2016│b.wav")) << console().text();
  EXPECT_FALSE(console().contains("│a.wav")) << console().text();
}

// The terminal's title takes no control character from a plugin's text, and goes back to the
// terminal's own on request.
TEST_F(PlayerEndToEnd, TheTerminalTitleIsEscaped) {
  start();
  EXPECT_EQ(uiSetConsoleTitle("Song\x1b]2;owned\x07\xC2\x9B"), 1);
  EXPECT_EQ(console().title(), "Song\\e]2;owned\\a\\u009b");
  EXPECT_EQ(uiSetConsoleTitle(nullptr), 1);
  EXPECT_EQ(console().title(), "");
}

// The side that showed the playlist shows it again after a restart, and the settings say so.
TEST_F(PlayerEndToEnd, ThePlaylistPanelComesBackAfterARestart) {
  start("en", {}, "Lirovanto");
  ASSERT_TRUE(console().waitForText("Lirovanto playlist")) << console().text();
  stop();
  EXPECT_EQ(lastSettings_.rightPlugin, "Lirovanto");
  EXPECT_EQ(lastSettings_.leftPlugin, "");
  EXPECT_EQ(lastSettings_.activeSide, 0) << "the active side stays the one the settings name";
}

// The About and help buttons of the player window answer their keys in both languages, and
// on either keyboard layout.
TEST_F(PlayerEndToEnd, PlayerWindowKeysShowAboutAndHelp) {
  struct Case {
    const char* language;
    int aboutKey;
    const char* aboutTitle;
    const char* helpText;
  };
  const Case cases[] = {
      {"en", 'i', "About Lirovanto", "Lirovanto is a music player"},
      {"ru", 'i', "О программе Lirovanto", "Lirovanto — музыкальный проигрыватель"},
      {"ru", 0x448, "О программе Lirovanto", "Lirovanto — музыкальный проигрыватель"},  // ш
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " key " + std::to_string(c.aboutKey));
    start(c.language);
    console().pushKeys({KEY_F11, KEY_ENTER, KEY_ENTER});  // the plugin, then its player window
    ASSERT_TRUE(console().waitForText("[ i ? ]")) << console().text();
    console().pushKey(c.aboutKey);
    ASSERT_TRUE(console().waitForText(c.aboutTitle)) << console().text();
    console().pushKey(KEY_ESC);
    ASSERT_TRUE(console().waitUntil([&] { return !console().contains(c.aboutTitle); }));
    console().pushKey('?');
    ASSERT_TRUE(console().waitForText(c.helpText)) << console().text();
    console().pushKeys({KEY_ESC, KEY_ESC});
    ASSERT_TRUE(console().waitUntil([&] { return !console().contains("[ i ? ]"); }))
        << console().text();
    stop();
  }
}

// The remote command adds through the playlist's add code (the open playlist panel shows the
// new entries) and drives the player: play, pause, seek, volume, next, stop.
TEST_F(PlayerEndToEnd, TheRemoteCommandAddsAndControlsThePlayer) {
  writeTone(music_.path() + "/long.wav", 60);
  // Long enough not to end, and go round to the first entry, before "next" is checked.
  writeTone(music_.path() + "/second.wav", 60);
  start();
  console().pushKeys({KEY_ALT | KEY_F2, KEY_END, KEY_ENTER});
  ASSERT_TRUE(console().waitForText("Lirovanto playlist")) << console().text();
  EXPECT_EQ(remote({"add", music_.path() + "/long.wav", music_.path() + "/second.wav"}),
            "2 added to the playlist\n");
  ASSERT_TRUE(console().waitForText("  2 │second.wav")) << console().text();
  EXPECT_TRUE(console().contains("  1 │long.wav")) << console().text();

  EXPECT_EQ(remote({"play"}), "");
  ASSERT_TRUE(waitField(0, "playing"));
  EXPECT_EQ(statusField(3), "1");
  EXPECT_EQ(remote({"pause"}), "");
  EXPECT_EQ(statusField(0), "paused");
  EXPECT_EQ(remote({"toggle"}), "");
  EXPECT_EQ(statusField(0), "playing");
  EXPECT_EQ(remote({"seek", "+30"}), "");
  EXPECT_GE(position(), 30.0);
  EXPECT_EQ(remote({"volume", "50"}), "volume 50\n");
  EXPECT_EQ(remote({"volume", "-5"}), "volume 45\n");
  EXPECT_EQ(remote({"next"}), "");
  EXPECT_EQ(statusField(3), "2");
  EXPECT_EQ(remote({"stop"}), "");
  EXPECT_NE(remote({"status", "--json"}).find("\"state\":\"stopped\""), std::string::npos);
  stop();
  EXPECT_EQ(remote({"status"}).rfind("failed: lirovanto-remote: no player is running", 0), 0u);
}

// A remote add with paths that do not exist adds the rest and names those paths.
TEST_F(PlayerEndToEnd, ARemoteAddTakesWhatExistsAndNamesWhatDoesNot) {
  start();
  const lirovanto::testsupport::ProgramRun run = lirovanto::testsupport::runCapturing(
      {LIROVANTO_REMOTE_PROGRAM, "add", music_.path() + "/a.wav", music_.path() + "/gone.wav",
       music_.path() + "/b.wav"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "2 added to the playlist\n");
  EXPECT_EQ(run.err, "lirovanto-remote: not found: " + music_.path() + "/gone.wav\n");
  EXPECT_EQ(statusField(4), "2");
  stop();
}

// A remote add of a folder read slowly shows its progress box and holds no other request; it
// stops adding nothing when "lirovanto-remote cancel" or the box's Stop asks, keeps what was
// read when the box's Keep asks, and stops when the player quits.
TEST_F(PlayerEndToEnd, ALongRemoteAddHoldsNoRequestAndStopsWhenAsked) {
  constexpr int Files = 60;
  const std::string tree = music_.path() + "/tree";
  std::filesystem::create_directories(tree + "/disc");
  for (int i = 1; i <= Files; ++i) {
    std::filesystem::copy_file(music_.path() + "/a.wav",
                               tree + "/disc/" + std::to_string(i) + ".wav");
  }
  ::setenv("LIROVANTO_ADD_PACE_MS", "1000", 1);
  start();
  // The add's command runs beside the test.
  lirovanto::testsupport::ProgramRun run;
  std::thread adding;
  const auto startAdding = [&] {
    adding = std::thread([&run, tree] {
      run = lirovanto::testsupport::runCapturing({LIROVANTO_REMOTE_PROGRAM, "add", tree});
    });
    return console().waitForText("Adding music");
  };
  struct Way {
    std::string name;
    std::function<void()> stop;
  };
  const Way ways[] = {
      {"cancel", [] { EXPECT_EQ(remote({"cancel"}), "1 add stopped\n"); }},
      {"the box's Stop", [&] { console().pushKeys({'s'}); }},
  };
  for (const Way& way : ways) {
    ASSERT_TRUE(startAdding()) << way.name << "\n" << console().text();
    EXPECT_EQ(statusField(4), "0") << way.name;  // answered while the add goes on
    way.stop();
    adding.join();
    EXPECT_EQ(run.code, 1) << way.name;
    EXPECT_EQ(run.err, "lirovanto-remote: the add was stopped\n") << way.name;
    EXPECT_TRUE(console().waitUntil([&] { return !console().contains("Adding music"); }))
        << way.name << "\n"
        << console().text();
    EXPECT_EQ(statusField(4), "0") << way.name;
  }
  ASSERT_TRUE(startAdding()) << console().text();
  ASSERT_TRUE(console().waitUntil([&] {
    return console().contains(" of " + std::to_string(Files)) &&
           !console().contains("Files read: 0 ");
  })) << console().text();
  console().pushKeys({'k'});
  adding.join();
  EXPECT_EQ(run.code, 0) << run.err;
  const int kept = std::atoi(run.out.c_str());
  EXPECT_GT(kept, 0) << run.out;
  EXPECT_LT(kept, Files) << run.out;
  EXPECT_EQ(statusField(4), std::to_string(kept));
  ASSERT_TRUE(startAdding()) << console().text();
  stop();
  adding.join();
  EXPECT_EQ(run.err, "lirovanto-remote: the add was stopped\n");
}

// A player that cannot serve the remote command says why in the status line: another player
// answers at its socket already, or the socket's folder is another user's.
TEST_F(PlayerEndToEnd, APlayerWithoutRemoteControlSaysWhy) {
  const std::string folder = state_.path() + "/lirovanto", socket = folder + "/player.sock";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const int other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket.c_str());
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(other, 4), 0);
  start("en", {}, "", false);
  EXPECT_TRUE(waitStatus("Remote control off: another player already answers it"))
      << console().text();
  stop();
  ::close(other);
  ::unlink(socket.c_str());
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) return;
  ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  start("en", {}, "", false);
  EXPECT_TRUE(waitStatus("Remote control off: not your own folder: /")) << console().text();
  stop();
}

// The player's keys in the file panels and the viewer, one after another, each seen in the
// player's state; the stop key moved elsewhere in the settings leaves its old key alone.
TEST_F(PlayerEndToEnd, PlayerKeysWorkInThePanelsAndTheViewerAndCanBeMoved) {
  writeTone(music_.path() + "/long.wav", 60);
  ASSERT_TRUE(
      lirovanto::testsupport::writeFile(music_.path() + "/notes.txt", "hello player keys\n"));
  start("en", {{"Lirovanto.stop", "Ctrl+Alt+X"}});
  ASSERT_EQ(remote({"add", music_.path() + "/long.wav", music_.path() + "/a.wav"}),
            "2 added to the playlist\n");
  ASSERT_EQ(remote({"play"}), "");
  ASSERT_TRUE(waitField(0, "playing"));
  console().pushKey(KEY_CTRL | KEY_UP);  // frees the status line's row

  console().pushKey(KEY_ALT | KEY_DOWN);
  EXPECT_TRUE(waitStatus("Volume 95 %")) << console().text();
  EXPECT_EQ(statusField(5), "95");
  struct Case {
    int key;
    int field;
    std::string value;
  };
  for (const Case& c :
       {Case{KEY_CTRL | KEY_ALT | 'P', 0, "paused"}, Case{KEY_CTRL | KEY_ALT | 'P', 0, "playing"},
        Case{KEY_ALT | KEY_UP, 5, "100"}, Case{KEY_ALT | KEY_PGDN, 3, "2"},
        Case{KEY_ALT | KEY_PGUP, 3, "1"},
        // Ctrl+Alt+S stops no more: the pause after it finds the music playing.
        Case{KEY_CTRL | KEY_ALT | 'S', 0, "playing"}, Case{KEY_CTRL | KEY_ALT | 'P', 0, "paused"},
        Case{KEY_CTRL | KEY_ALT | 'X', 0, "stopped"}}) {
    console().pushKey(c.key);
    EXPECT_TRUE(waitField(c.field, c.value)) << c.key << " " << c.value;
  }
  ASSERT_EQ(remote({"play"}), "");
  ASSERT_TRUE(waitField(0, "playing"));
  console().pushKey(KEY_ALT | KEY_RIGHT);
  EXPECT_TRUE(lirovanto::testsupport::eventually([&] { return position() >= 10.0; }));
  const double before = position();
  console().pushKey(KEY_ALT | KEY_LEFT);
  EXPECT_TRUE(lirovanto::testsupport::eventually([&] { return position() < before; }));

  console().pushKeys({KEY_ALT | 'N', KEY_F3});  // Alt+letter finds the file, F3 views it
  ASSERT_TRUE(console().waitUntil([&] {
    return console().contains("hello player keys") && ui_->topWindowType() == WTYPE_VIEWER;
  })) << console().text();
  console().pushKey(KEY_CTRL | KEY_ALT | 'P');
  EXPECT_TRUE(waitField(0, "paused"));
  console().pushKey(KEY_ESC);
  ASSERT_TRUE(console().waitUntil([&] { return ui_->topWindowType() == WTYPE_PANELS; }));
}

// A desktop media client on the session bus drives the player and reads its state; a change
// made elsewhere (the remote command) reaches a client that follows the player.
TEST_F(PlayerEndToEnd, MediaClientsOnTheSessionBusControlThePlayer) {
  writeTone(music_.path() + "/long.wav", 60);
  // long.wav has the cover beside it; other.flac holds one of its own, an album and a number.
  const std::string front = state_.path() + "/front.png";
  ASSERT_TRUE(lirovanto::testsupport::makePicture(front, "blue"));
  ASSERT_TRUE(lirovanto::testsupport::makePicture(music_.path() + "/cover.jpg"));
  std::vector<std::string> encoding = lirovanto::testsupport::coverArguments(front);
  for (const std::string& argument : lirovanto::testsupport::tagArguments("Singer", "Song"))
    encoding.push_back(argument);
  encoding.insert(encoding.end(), {"-metadata", "album=Record", "-metadata", "track=4/9"});
  ASSERT_TRUE(
      lirovanto::testsupport::makeTone(music_.path() + "/other.flac", {.seconds = 60}, encoding));
  lirovanto::testsupport::SessionBus bus;
  ASSERT_TRUE(bus.started());
  start();
  ASSERT_EQ(remote({"add", music_.path() + "/long.wav", music_.path() + "/other.flac"}),
            "2 added to the playlist\n");
  ASSERT_TRUE(lirovanto::testsupport::eventually([] { return playerctl({"status"}) == "Stopped"; }))
      << playerctl({"status"});

  EXPECT_EQ(playerctl({"play-pause"}), "");
  EXPECT_TRUE(waitField(0, "playing"));
  EXPECT_EQ(playerctl({"status"}), "Playing");
  EXPECT_EQ(playerctl({"metadata", "--format", "{{xesam:title}}|{{mpris:length}}|{{xesam:url}}"}),
            "long.wav|60000000|file://" + music_.path() + "/long.wav");
  EXPECT_EQ(playerctl({"metadata", "mpris:artUrl"}), "file://" + music_.path() + "/cover.jpg");
  EXPECT_EQ(playerctl({"position", "30"}), "");
  EXPECT_GE(position(), 30.0);
  EXPECT_GE(std::stod("0" + playerctl({"position"})), 30.0);
  EXPECT_EQ(playerctl({"volume", "0.5"}), "");
  EXPECT_EQ(statusField(5), "50");
  EXPECT_EQ(playerctl({"volume"}), "0.500000");
  EXPECT_EQ(playerctl({"next"}), "");
  EXPECT_EQ(statusField(3), "2");
  EXPECT_EQ(playerctl({"metadata", "--format",
                       "{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{xesam:trackNumber}}"}),
            "Song|Singer|Record|4");
  // The picture of the file, written once into the cache folder.
  const std::string art = playerctl({"metadata", "mpris:artUrl"});
  const std::string cached = "file://" + state_.path() + "/cache/lirovanto/cover-";
  ASSERT_EQ(art.rfind(cached, 0), 0u) << art;
  EXPECT_EQ(lirovanto::testsupport::readFile(art.substr(std::string("file://").size())),
            lirovanto::testsupport::readFile(front));
  // Loop status and shuffle are the playback modes, seen in the status line.
  struct ModeCase {
    std::vector<std::string> args;
    const char* shown;
    const char* loop;
    const char* shuffle;
  };
  for (const ModeCase& c : {ModeCase{{"loop", "Track"}, "repeat one", "Track", "Off"},
                            ModeCase{{"shuffle", "On"}, "shuffle", "Playlist", "On"},
                            ModeCase{{"loop", "None"}, "play once", "None", "Off"},
                            ModeCase{{"shuffle", "On"}, "shuffle", "Playlist", "On"},
                            ModeCase{{"shuffle", "Off"}, "repeat all", "Playlist", "Off"}}) {
    EXPECT_EQ(playerctl(c.args), "") << c.shown;
    EXPECT_TRUE(waitStatus(c.shown)) << console().text();
    EXPECT_EQ(playerctl({"loop"}), c.loop) << c.shown;
    EXPECT_EQ(playerctl({"shuffle"}), c.shuffle) << c.shown;
  }

  // A follower hears the pause that the remote command makes.
  lirovanto::testsupport::ScratchFolder scratch{"follow"};
  const std::string followed = scratch.path() + "/status";
  const pid_t follower = lirovanto::testsupport::startProgram(
      {"playerctl", "-p", "lirovanto", "--follow", "status"}, followed);
  ASSERT_TRUE(lirovanto::testsupport::eventually([&] {
    return lirovanto::testsupport::readFile(followed) == "Playing\n";
  })) << lirovanto::testsupport::readFile(followed);
  EXPECT_EQ(remote({"pause"}), "");
  EXPECT_TRUE(lirovanto::testsupport::eventually([&] {
    return lirovanto::testsupport::readFile(followed) == "Playing\nPaused\n";
  })) << lirovanto::testsupport::readFile(followed);
  lirovanto::testsupport::stopProgram(follower);
  EXPECT_EQ(playerctl({"stop"}), "");
  EXPECT_TRUE(waitField(0, "stopped"));
}

// A play asked for from outside the terminal that fails answers its caller with the reason, and
// the status line shows it; no box waits for a key meanwhile, so the remote command and the
// media keys go on answering.
TEST_F(PlayerEndToEnd, AFailedPlayFromOutsideAnswersWithTheReasonAndWaitsForNobody) {
  const std::string bad = music_.path() + "/bad.mp3";
  std::ofstream(bad) << "this is no music";
  lirovanto::testsupport::SessionBus bus;
  ASSERT_TRUE(bus.started());
  start();
  ASSERT_EQ(remote({"add", bad}).rfind("1 added to the playlist", 0), 0u);
  // A box shows its text on rows of its own; the status line starts with "[ ".
  const auto boxShown = [&] {
    for (int y = 0; y < console().size().height; ++y) {
      const std::string row = console().row(y);
      if (row.find("FMOD error!") != std::string::npos && row.rfind("[ ", 0) != 0) return true;
    }
    return false;
  };
  const std::string place = "[PP1|" + bad + "]";

  const std::string answered = remote({"play"});
  EXPECT_EQ(answered.rfind("failed: lirovanto-remote: FMOD error! (", 0), 0u) << answered;
  EXPECT_NE(answered.find(place), std::string::npos) << answered;
  EXPECT_TRUE(waitStatus("FMOD error! (")) << console().text();
  const std::string viaBus = playerctl({"play"});
  EXPECT_EQ(viaBus.rfind("failed: ", 0), 0u) << viaBus;
  EXPECT_NE(viaBus.find(place), std::string::npos) << viaBus;
  EXPECT_EQ(statusField(0), "stopped");
  EXPECT_FALSE(boxShown()) << console().text();
  // Boxes left open would hold the threads that the player's end waits for.
  for (int i = 0; i < 2 && boxShown(); ++i) {
    console().pushKey(KEY_ESC);
    console().waitForInputTaken();
  }
}

// Started without a sound server, the player says so in a box; the remote command and the
// media keys are up and answer while that box waits for a key.
TEST_F(PlayerEndToEnd, TheRemoteAndTheMediaKeysAnswerWhileTheStartBoxWaits) {
  lirovanto::testsupport::SessionBus bus;
  ASSERT_TRUE(bus.started());
  ::setenv("LIROVANTO_AUDIO", "pulse", 1);
  ::setenv("PULSE_SERVER", ("unix:" + state_.path() + "/no-sound-server").c_str(), 1);
  start();  // waits for the remote command's socket
  EXPECT_TRUE(console().waitForText("[PI2]")) << console().text();
  EXPECT_EQ(statusField(0), "stopped");
  EXPECT_TRUE(lirovanto::testsupport::eventually([] { return playerctl({"status"}) == "Stopped"; }))
      << playerctl({"status"});
  console().pushKey(KEY_ENTER);
  EXPECT_TRUE(console().waitUntil([&] { return !console().contains("[PI2]"); }))
      << console().text();
}

// Without a session bus, or with one that cannot be reached, the player starts and plays as
// ever and shows nothing about it.
TEST_F(PlayerEndToEnd, WithoutASessionBusThePlayerStartsAsEver) {
  for (const char* address : {static_cast<const char*>(nullptr), "unix:path=/nonexistent/bus"}) {
    SCOPED_TRACE(address != nullptr ? address : "no address");
    if (address != nullptr) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    start();
    ASSERT_EQ(remote({"add", music_.path() + "/a.wav"}), "1 added to the playlist\n");
    EXPECT_EQ(remote({"play"}), "");
    EXPECT_TRUE(waitField(0, "playing"));
    EXPECT_FALSE(console().contains("bus")) << console().text();
    stop();
  }
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace lv::test
