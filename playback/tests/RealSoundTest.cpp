// RealSoundTest.cpp: the engine and the monitor thread with the real sound library, on its
// null output; loading the library from the plugin's folder; the monitor thread's stack.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "SoundFiles.h"
#include "tracker_module.h"
#include "playback/PlaybackMessages.h"
#include "playback/Player.h"
#include "playback/PlayerTesting.h"
#include "playback/PlayerThread.h"
#include "playlist/Playlist.h"
#include "plugin/core/FmodLibrary.h"

namespace {

using namespace std::chrono_literals;

class RealSoundTest : public RealSoundFixture {
 protected:
  void SetUp() override {
    if (!haveProgram("sox") || !haveProgram("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg missing";
  }
  std::string File(const std::string& Name) const { return Scratch.path() + "/" + Name; }
};

TEST_F(RealSoundTest, TheListPlaysOnByItselfAndWraps) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    ASSERT_TRUE(makeTone(File(name), {0.3, "440"}));
  }
  StartPlugin("null", "1");
  SetFiles({"a.wav", "b.wav", "c.wav"});
  PlayerPlay(true);
  std::vector<std::int32_t> seen = {Index()};
  ASSERT_TRUE(eventually([&] {
    if (Index() != seen.back()) seen.push_back(Index());
    return seen.size() >= 4;
  }));
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 0}));
  EXPECT_TRUE(eventually([] { return IsPlaying(); }));
  EXPECT_TRUE(Host.MessageCalls().empty());
}

TEST_F(RealSoundTest, APausedTrackIsNeverSkipped) {
  for (const char* name : {"a.wav", "b.wav"}) ASSERT_TRUE(makeTone(File(name), {0.4, "440"}));
  StartPlugin("null", "1");
  SetFiles({"a.wav", "b.wav"});
  PlayerPlay(true);
  PlayerPauseUnpause();
  // Well past the track's length, with the monitor passing about every 100 ms.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(Index(), 0);
  EXPECT_TRUE(IsPlaying());
  PlayerPauseUnpause();
  EXPECT_TRUE(eventually([] { return Index() == 1; }));
  EXPECT_TRUE(Host.MessageCalls().empty());
}

TEST_F(RealSoundTest, AnEmptiedPlaylistLetsTheTrackEndAndStay) {
  ASSERT_TRUE(makeTone(File("a.wav"), {0.2, "440"}));
  StartPlugin("null", "1");
  SetFiles({"a.wav"});
  PlayerPlay(true);
  SetFiles({});
  FMOD_CHANNEL* channel = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    channel = FmodChannel;
  }
  ASSERT_TRUE(eventually([&] {
    FMOD_BOOL playing = 1;
    Fmod().FMOD_Channel_IsPlaying(channel, &playing);
    return playing == 0;
  }));
  std::this_thread::sleep_for(400ms);  // a few passes after the end
  EXPECT_TRUE(IsPlaying());
  std::lock_guard lock(PlayerLock);
  EXPECT_NE(FmodSound, nullptr);
  EXPECT_EQ(PlaylistIndex, 0);
}

TEST_F(RealSoundTest, SeeksAndVolumeReachTheSound) {
  ASSERT_TRUE(makeTone(File("a.wav"), {60, "440"}));
  StartPlugin("null", "1", false);
  SetFiles({"a.wav"});
  PlayerPlay(true);
  PlayerSetPos(50);
  FMOD_CHANNEL* channel = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    channel = FmodChannel;
  }
  std::uint32_t ms = 0;
  Fmod().FMOD_Channel_GetPosition(channel, &ms, FMOD_TIMEUNIT_MS);
  EXPECT_GE(ms, 30000u);
  PlayerPlayRewnd();
  Fmod().FMOD_Channel_GetPosition(channel, &ms, FMOD_TIMEUNIT_MS);
  EXPECT_GE(ms, 20000u);
  EXPECT_LT(ms, 30000u);
  EXPECT_EQ(PlayerGetVolume(), 100);
  PlayerSetVolumeLess();
  EXPECT_EQ(PlayerGetVolume(), 99);
  float volume = 0;
  Fmod().FMOD_Channel_GetVolume(channel, &volume);
  EXPECT_EQ(volume, 0.99f);
  for (int i = 0; i < 3; ++i) PlayerSetVolumeMore();
  EXPECT_EQ(PlayerGetVolume(), 100);  // the player keeps the volume within 0 to 100
  PlayerPlayFForw();
  PlayerPlayFForw();
  PlayerPlayFForw();  // past the end: the track ends
  PlayerStop();
  EXPECT_EQ(PlayerGetVolume(), 100);  // the player's, not the track's
  EXPECT_TRUE(Host.MessageCalls().empty());
}

// A file that cannot play is passed over when the list reaches it: its name shows in the status
// line, no box opens, and the list plays on.
TEST_F(RealSoundTest, AFileThatCannotPlayIsPassedOverByName) {
  ASSERT_TRUE(makeTone(File("a.wav"), {0.2, "440"}));
  {
    std::FILE* junk = std::fopen(File("junk.mp3").c_str(), "w");
    ASSERT_NE(junk, nullptr);
    std::fputs("this is no audio at all", junk);
    std::fclose(junk);
  }
  std::vector<std::string> texts = PluginFixtureMessages();
  texts.resize(static_cast<std::size_t>(MsgSkippedEntry));
  texts.emplace_back("Passed over %1");
  Host.SetMessages(texts);
  TPanelInfo panel{};
  panel.Visible = 1;
  panel.PanelRect = {0, 1, 39, 20};
  Host.SetPanelInfo(INVALID_HANDLE_VALUE32, panel);
  StartPlugin("null", "1");
  SetFiles({"a.wav", "junk.mp3"});
  PlayerPlay(true);
  ASSERT_TRUE(eventually([&] {
    for (const auto& text : Host.TextCalls()) {
      if (text.Str.find("Passed over junk.mp3") != std::string::npos) return true;
    }
    return false;
  }));
  EXPECT_TRUE(eventually([] { return Index() == 0 && IsPlaying(); })) << "round to a.wav";
  EXPECT_TRUE(Host.MessageCalls().empty());
}

// The monitor thread plays through every format, passes over a missing file and draws its
// line, all on its own small stack; the deepest use is printed for the record.
TEST_F(RealSoundTest, TheMonitorStackHoldsEveryFormat) {
  const std::vector<std::string> names = {"a.mp3", "b.ogg", "c.flac", "d.m4a", "e.opus",   "f.aiff",
                                          "g.wma", "h.wv",  "i.wav",  "j.mod", "k.missing"};
  for (std::size_t i = 0; i + 2 < names.size(); ++i) {
    ASSERT_TRUE(makeTone(File(names[i]), {0.2, "440"}));
  }
  {
    std::ofstream module(File("j.mod"), std::ios::binary);
    module << lirovanto::sound::testing::trackerModule("Module");
  }
  StartPlugin("null", "max");
  TPanelInfo panel{};
  panel.Visible = 1;
  panel.PanelRect = {0, 1, 39, 20};
  Host.SetPanelInfo(INVALID_HANDLE_VALUE32, panel);
  SetFiles(names);
  PlayerSetMode(TPlayMode::PlayOnce);  // the missing last file ends the list
  PlayerPlay(true);
  ASSERT_TRUE(eventually([&] { return Index() == 10 && !IsPlaying(); }));
  ExitFAR();
  const std::size_t used = PlayerTestMonitorStackUsed();
  std::printf("monitor thread stack: %zu of %zu bytes used\n", used,
              TPlayerThread::PlayerThreadStackSize);
  RecordProperty("MonitorStackUsed", static_cast<int>(used));
  EXPECT_LT(used, TPlayerThread::PlayerThreadStackSize);  // 0 when not measured
  EXPECT_FALSE(Host.TextCalls().empty());
  EXPECT_TRUE(Host.MessageCalls().empty()) << "the missing file is passed over without a box";
}

// The module loads the library from its own folder; alone in a folder it cannot, and starts
// as when the audio system cannot be created.
class ModuleLoadTest : public PluginFixture {
 protected:
  ModuleLoadTest() : PluginFixture(false) { setenv("LIROVANTO_AUDIO", "null", 1); }
  ~ModuleLoadTest() override { unsetenv("LIROVANTO_AUDIO"); }

  // Starts and ends the module at Path; returns the boxes it showed at start.
  std::vector<FakeHost::TMessageCall> RunModule(const std::string& Path) {
    void* module = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (module == nullptr) return {};
    auto start = reinterpret_cast<PFN_SetStartupInfo>(dlsym(module, "SetStartupInfo"));
    auto exit = reinterpret_cast<PFN_ExitFAR>(dlsym(module, "ExitFAR"));
    start(&Host.Info());
    const auto boxes = Host.MessageCalls();
    exit();
    // The module stays loaded: unloading it (and the library it loaded) would turn their
    // static state into leak reports of the leak checker.
    return boxes;
  }
};

TEST_F(ModuleLoadTest, FromItsOwnFolder) {
  // A second reference keeps the library loaded after the plugin lets it go (see RunModule).
  const std::string folder = std::filesystem::path(LIROVANTO_MODULE_PATH).parent_path();
  void* library = dlopen((folder + "/" FMOD_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(RunModule(LIROVANTO_MODULE_PATH).empty());
}

TEST_F(ModuleLoadTest, MissingLibraryStartsWithTheCreateAndInitBoxes) {
  if (void* loaded = dlopen(FMOD_LIBRARY_NAME, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(loaded);
    GTEST_SKIP() << "an earlier test of this process loaded the library";
  }
  ScratchFolder folder{"playback"};
  const std::string copy = folder.path() + "/Lirovanto.so";
  std::filesystem::copy_file(LIROVANTO_MODULE_PATH, copy);
  const auto boxes = RunModule(copy);
  ASSERT_EQ(boxes.size(), 2u);
  const std::string code = std::to_string(FMOD_ERR_PLUGIN_MISSING);
  EXPECT_EQ(boxes[0].Lines[1], "FMOD error! (" + code + ") [PI1]");
  EXPECT_EQ(boxes[1].Lines[1], "FMOD error! (" + code + ") [PI2]");
}

}  // namespace

namespace {

using ResumeAfterKill = RealSoundTest;

// The player of a first run, killed while it plays, comes back in the next run with the track
// it played and a position saved while playing: at most the save interval is lost.
TEST_F(ResumeAfterKill, TheTrackComesBackAtThePositionLastSaved) {
  ASSERT_TRUE(makeTone(File("a.wav"), {1, "440"}));
  ASSERT_TRUE(makeTone(File("b.wav"), {60, "440"}));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the first run; it never returns into the test
    StartPlugin("null", "1");
    SetFiles({"a.wav", "b.wav"}, 1);
    SavePlaylist();
    PlayerPlay(true);
    for (;;) pause();
  }
  // Two saves while it plays: the point follows the playing track.
  TResumePoint first;
  TResumePoint last;
  const bool saved =
      eventually([&] { return LoadResumePoint(first) && first.PositionMs > 0; }) &&
      eventually([&] { return LoadResumePoint(last) && last.PositionMs > first.PositionMs; });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(saved);
  EXPECT_EQ(last.File, File("b.wav"));
  EXPECT_EQ(last.Index, 1);

  StartPlugin("null", "1");
  EXPECT_EQ(Index(), 1);
  EXPECT_FALSE(IsPlaying());  // it does not start by itself
  {
    std::lock_guard lock(PlayerLock);
    EXPECT_EQ(Playlist.size(), 2u);
    EXPECT_EQ(PlayingTitle, "b.wav");
  }
  PlayerPlay(true);
  FMOD_CHANNEL* channel = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    channel = FmodChannel;
  }
  std::uint32_t ms = 0;
  Fmod().FMOD_Channel_GetPosition(channel, &ms, FMOD_TIMEUNIT_MS);
  EXPECT_GE(ms, last.PositionMs);
  EXPECT_TRUE(Host.MessageCalls().empty());
}

}  // namespace
