// MonitorTest.cpp: the monitor's pass (run by hand) and its status line, against the scripted
// sound library; and the monitor thread waiting in an error box.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <thread>

#include "FarColor.h"
#include "PlaybackFixture.h"
#include "playback/PlayerInternal.h"
#include "playback/PlayerThread.h"
#include "playback/StatusLine.h"
#include "plugin/core/StartupInfo.h"
#include "registry/registry.h"

namespace {

std::string Spaces(int Count) { return std::string(static_cast<std::size_t>(Count), ' '); }

// A playing track's status at 01:23 of 04:05, entry Index of Count.
TStatus Status(std::int32_t Index, std::size_t Count, std::string_view Title,
               std::string_view Mode = "") {
  TStatus status;
  status.MS = 83000;
  status.LenMS = 245000;
  status.Index = Index;
  status.Count = Count;
  status.Title = Title;
  status.Mode = Mode;
  return status;
}

TEST(StatusLineTest, IsExactlyTheConsoleWidth) {
  struct TCase {
    int Width;
    TStatus Status;
    std::string Line;
  };
  const std::string head = "01:23/04:05 | 3/10 | ";
  TStatus longTime = Status(-1, 0, "x");
  longTime.MS = 65 * 60000 + 7000;
  longTime.LenMS = 125 * 60000 + 59999;
  TStatus start = Status(0, 1, "");
  start.MS = start.LenMS = 0;
  const TCase cases[] = {
      {80, Status(2, 10, "Song"), "[ " + head + "Song" + Spaces(80 - 4 - 25) + " ]"},
      {30, Status(2, 10, "A long title"), "[ " + head + "A lon" + " ]"},
      {4, Status(2, 10, "Song"), "[  ]"},
      {5, start, "[ 0 ]"},
      // Minutes are not capped: 65 and 125 minutes; no entry chosen shows "-".
      {40, longTime, "[ 65:07/125:59 | -/0 | x" + Spaces(14) + " ]"},
      // UTF-8 is cut between characters: two-byte letters, and a wide character that does
      // not fit is replaced by a space.
      {30, Status(2, 10, "Ĺéťàñ"), "[ " + head + "Ĺéťàñ" + " ]"},
      {29, Status(2, 10, "Ĺéťàñ"), "[ " + head + "Ĺéťà" + " ]"},
      {28, Status(2, 10, "夜の歌"), "[ " + head + "夜" + Spaces(1) + " ]"},
      // Bytes that are not UTF-8 and control characters take one column each.
      {28,
       Status(2, 10,
              "\xFF\x01"
              "ab"),
       "[ " + head +
           "\xFF\x01"
           "a" +
           " ]"},
      // The mode stands at the right end, and is left out when the line is too narrow.
      {50, Status(2, 10, "Song", "shuffle"),
       "[ " + head + "Song" + Spaces(50 - 4 - 25 - 8) + " shuffle ]"},
      {40, Status(2, 10, "A long title", "shuffle"), "[ " + head + "A long  shuffle ]"},
      {24, Status(2, 10, "Song", "shuffle"), "[ 01:23/04:05 | 3/10 | ]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Status.Title) + " " + std::to_string(c.Width));
    const std::string line = StatusLineText(c.Width, c.Status);
    EXPECT_EQ(line, c.Line);
    EXPECT_EQ(TextColumns(line), c.Width);
  }
}

// A note too long for the line keeps its reason: the file name it holds is shortened in its
// middle first, to 8 columns at the least, and only then is the end cut.
TEST(StatusLineTest, ALongNoteIsShortenedInTheMiddleOfItsFileName) {
  const std::string head = "01:23/04:05 | 3/10 | ";                 // 21 columns
  const std::string name = "A very long file name of a track.mp3";  // 36 columns
  const std::string russian = "Ёлка и ещё что-то про.mp3";          // 25 columns
  const struct {
    int Width;
    std::string Name, Title;
  } cases[] = {
      {4 + 21 + 54, name, name + " (not audio); next"},
      {4 + 21 + 50, name, "A very long file… of a track.mp3 (not audio); next"},
      {4 + 21 + 26, name, "A ve…mp3 (not audio); next"},
      {4 + 21 + 22, name, "A ve…mp3 (not audio); "},
      {4 + 21 + 36, russian, "Ёлка и ещ… про.mp3 (not audio); next"},
      {4 + 21 + 24, russian, "Ёлка…mp3 (not audio); ne"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    const std::string note = c.Name + " (not audio); next";
    TStatus status = Status(2, 10, note);
    status.TitleNameAt = 0;
    status.TitleNameLength = c.Name.size();
    EXPECT_EQ(StatusLineText(c.Width, status), "[ " + head + c.Title + " ]");
  }
}

TEST(StatusLineTest, TheVolumeStandsBeforeTheTitle) {
  TStatus status = Status(2, 10, "Song");
  status.Volume = 75;
  EXPECT_EQ(StatusLineText(40, status), "[ 01:23/04:05 | 3/10 | 75% | Song      ]");
  status.Volume = 0;
  EXPECT_EQ(StatusLineText(40, status), "[ 01:23/04:05 | 3/10 | 0% | Song       ]");
}

// Paused, the time stays with the word after it; stopped, the word replaces the time. The
// index is never shown beyond the count (the playing last entry was removed).
TEST(StatusLineTest, SaysPausedOrStoppedAndNeverAnIndexPastTheCount) {
  struct TCase {
    TPlayerState State;
    std::int32_t Index;
    std::string Head;
  };
  const TCase cases[] = {
      {TPlayerState::Paused, 2, "[ 01:23/04:05 paused | 3/10 | Song"},
      {TPlayerState::Stopped, 2, "[ stopped | 3/10 | Song"},
      {TPlayerState::Sounding, 10, "[ 01:23/04:05 | -/10 | Song"},
      {TPlayerState::Stopped, 10, "[ stopped | -/10 | Song"},
  };
  for (const TCase& c : cases) {
    TStatus status = Status(c.Index, 10, "Song", "repeat all");
    status.State = c.State;
    status.StateWord = c.State == TPlayerState::Paused ? "paused" : "stopped";
    const std::string line = StatusLineText(60, status);
    EXPECT_EQ(line.substr(0, c.Head.size()), c.Head);
    EXPECT_EQ(line.substr(60 - 13), " repeat all ]");
  }
}

TEST(StatusLineTest, ColumnsOfConsoleText) {
  EXPECT_EQ(TextColumns("abc"), 3);
  EXPECT_EQ(TextColumns("e\xCC\x81"), 1);  // e with a combining acute accent
  EXPECT_EQ(TextColumns("\xE6\x97\xA5"), 2);
  EXPECT_EQ(TextColumns("\xE6\x97"), 2);  // a cut-off sequence: two stray bytes
  EXPECT_EQ(CutToColumns("a\xE6\x97\xA5", 2), "a");
  EXPECT_EQ(CutToColumns("ab", 0), "");
}

class MonitorTest : public PlaybackFixture {
 protected:
  MonitorTest() {
    TPanelInfo panel{};
    panel.Visible = 1;
    panel.PanelRect = {0, 1, 39, 20};
    Host.SetPanelInfo(INVALID_HANDLE_VALUE32, panel);
    Host.SetColor(COL_PANELTEXT, 0x13F);
    TFakeSoundScript script;
    script.Length = 245000;
    script.Position = 83000;
    FakeSound::Script(script);
  }
  void SetPanel(std::int32_t Bottom, bool Visible) {
    TPanelInfo panel{};
    panel.Visible = Visible ? 1 : 0;
    panel.PanelRect = {0, 1, 39, Bottom};
    Host.SetPanelInfo(INVALID_HANDLE_VALUE32, panel);
  }
};

TEST_F(MonitorTest, WithoutTrackOnlyTheUpdateRunsAndTheLineSaysStopped) {
  PlayerMonitorPass(nullptr);
  SetPlaylist(2);
  Start(0);
  PlayerStop();
  FakeSound::ClearCalls();
  Host.ClearCalls();
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(FakeSound::Updates(), 1);
  EXPECT_TRUE(FakeSound::Calls().empty());
  const auto texts = Host.TextCalls();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Str.substr(0, 34), "[ stopped | 1/2 | 100% | Track 1  ");
}

// Before anything plays, the line shows what Play will resume: paused at the saved position
// (with the entry's length from the list), or stopped when there is no position to go on from;
// the playlist panel is asked to show the entry's mark.
TEST_F(MonitorTest, TheResumePointIsShownBeforeAnythingPlays) {
  struct TCase {
    std::uint32_t PositionMs;
    const char* Head;
    bool Marked;
  };
  const TCase cases[] = {
      {61000, "[ 01:01/00:01 paused | 2/3 | 100% | Track 2 ", true},
      {0, "[ stopped | 2/3 | 100% | Track 2 ", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Head);
    PlayerMonitorReset();
    SetPlaylist(3);
    PlayerResume({"/music/t2.mp3", 1, c.PositionMs}, false);
    Host.ClearCalls();
    PlayerMonitorPass(nullptr);
    const auto texts = Host.TextCalls();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Str.substr(0, std::string(c.Head).size()), c.Head);
    const auto controls = Host.ControlCalls();
    EXPECT_EQ(std::count_if(controls.begin(), controls.end(),
                            [](const auto& Call) { return Call.Command == FCTL_UPDATEPANEL; }),
              c.Marked ? 1 : 0);
  }
  // An edit removes the entry before it: the point goes with its file, not with the index.
  PlayerResume({"/music/t2.mp3", 1, 61000}, false);
  std::lock_guard lock(PlayerLock);
  Playlist.erase(Playlist.begin());
  EXPECT_EQ(CurrentEntryStateLocked(), TPlayerState::Stopped);  // entry 2 is t3 now
  PlaylistIndex = 0;                                            // as the removal moves it
  EXPECT_EQ(CurrentEntryStateLocked(), TPlayerState::Paused);
}

TEST_F(MonitorTest, DrawsBelowTheActivePanelWhenARowIsFree) {
  constexpr std::int32_t OverPanels = 0x100;  // the player window is open over the panels
  struct TCase {
    std::int32_t WndType;
    bool Visible;
    std::int32_t Bottom;
    bool KeyBar, Drawn;
  };
  SetPlaylist(10, 2);
  Start(2);
  const TCase cases[] = {
      {WTYPE_PANELS, true, 20, true, true},
      {WTYPE_PANELS, true, 21, true, true},
      {WTYPE_PANELS, true, 22, true, false},
      {WTYPE_PANELS, true, 22, false, true},
      {WTYPE_PANELS, true, 23, false, false},
      {WTYPE_PANELS, false, 10, true, false},
      {WTYPE_VIEWER, true, 10, true, false},
      {WTYPE_EDITOR, true, 10, true, false},
      {WTYPE_DIALOG, true, 10, true, false},
      {WTYPE_VMENU, true, 10, true, false},
      {WTYPE_HELP, true, 10, true, false},
      {7, false, 10, true, true},
      // The player window over the panels leaves the line in sight.
      {WTYPE_DIALOG | OverPanels, true, 10, true, true},
      {WTYPE_DIALOG | OverPanels, false, 10, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.WndType << " " << c.Bottom << " " << c.KeyBar);
    {
      std::lock_guard lock(PlayerLock);
      PlayerWindowOverPanels = (c.WndType & OverPanels) != 0;
    }
    Host.SetWindowType(c.WndType & ~OverPanels);
    Host.SetInterfaceSettings(c.KeyBar ? FIS_SHOWKEYBAR : 0);
    SetPanel(c.Bottom, c.Visible);
    Host.ClearCalls();
    PlayerMonitorPass(nullptr);
    const auto texts = Host.TextCalls();
    ASSERT_EQ(texts.size(), c.Drawn ? 1u : 0u);
    if (!c.Drawn) continue;
    EXPECT_EQ(texts[0].X, 0);
    EXPECT_EQ(texts[0].Y, c.Bottom + 1);
    EXPECT_EQ(texts[0].Color, 0x3F);
    TStatus expected = Status(2, 10, "Track 3", "repeat all");
    expected.Volume = 100;
    EXPECT_EQ(texts[0].Str, StatusLineText(80, expected));
  }
}

TEST_F(MonitorTest, FollowsTheConsoleWidth) {
  SetPlaylist(1);
  Start(0);
  Host.SetConsoleSize(132, 50);
  SetPanel(40, true);
  PlayerMonitorPass(nullptr);
  const auto texts = Host.TextCalls();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(TextColumns(texts[0].Str), 132);
  EXPECT_EQ(texts[0].Str.substr(0, 2), "[ ");
  EXPECT_EQ(texts[0].Str.substr(130), " ]");
}

// With a host that tells its repaints, a pass draws the line only when its text changed or the
// host drew on the screen since; a host without them gets it drawn on every pass.
TEST_F(MonitorTest, TheLineIsDrawnAgainOnlyForNewTextOrAfterARepaint) {
  struct TStep {
    const char* What;
    std::intptr_t Generation;
    std::uint32_t Position;
    std::int32_t PanelBottom;
    bool Drawn;
  };
  SetPlaylist(1);
  Start(0);
  const TStep steps[] = {
      {"first pass", 7, 83000, 20, true},
      {"the same second", 7, 83400, 20, false},
      {"the next second", 7, 84000, 20, true},
      {"the host repainted, the panel is shorter", 8, 84000, 18, true},
      {"the same text again", 8, 84100, 18, false},
      {"a host without repaints", 0, 84100, 18, true},
      {"and again", 0, 84100, 18, true},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    Host.SetRepaintGeneration(step.Generation);
    FakeSound::SetPosition(step.Position);
    SetPanel(step.PanelBottom, true);
    Host.ClearCalls();
    PlayerMonitorPass(nullptr);
    const auto texts = Host.TextCalls();
    ASSERT_EQ(texts.size(), step.Drawn ? 1u : 0u);
    if (!step.Drawn) continue;
    EXPECT_EQ(texts[0].Y, step.PanelBottom + 1);
    TStatus expected = Status(0, 1, "Track 1", "repeat all");
    expected.MS = step.Position;
    expected.Volume = 100;
    EXPECT_EQ(texts[0].Str, StatusLineText(80, expected));
  }
}

// A host whose window, panel or console query fails.
int FailingQuery = 0;
FARAPIADVCONTROL RealAdvControl = nullptr;
FARAPICONTROL RealControl = nullptr;

intptr_t FailingAdvControl(int32_t Module, int32_t Command, intptr_t Param) {
  if (Command == FailingQuery) return 0;
  return RealAdvControl(Module, Command, Param);
}
int32_t FailingControl(HANDLE32 Plugin, int32_t Command, void* Param) {
  if (Command == FailingQuery) return 0;
  return RealControl(Plugin, Command, Param);
}

TEST_F(MonitorTest, AFailedQueryDrawsNothing) {
  SetPlaylist(1);
  Start(0);
  RealAdvControl = StartupInfo.AdvControl;
  RealControl = StartupInfo.Control;
  StartupInfo.AdvControl = &FailingAdvControl;
  StartupInfo.Control = &FailingControl;
  for (int query : {ACTL_GETWINDOWINFO, FCTL_GETPANELSHORTINFO, ACTL_GETCONSOLESIZE}) {
    FailingQuery = query;
    PlayerMonitorPass(nullptr);
    EXPECT_TRUE(Host.TextCalls().empty()) << query;
  }
  FailingQuery = 0;
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(Host.TextCalls().size(), 1u);
  StartupInfo.AdvControl = RealAdvControl;
  StartupInfo.Control = RealControl;
}

TEST_F(MonitorTest, AnEndedTrackIsFollowedByTheNextAndTheListWraps) {
  SetPlaylist(3);
  Start(1);
  FakeSound::SetPlaying(false);
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(Index(), 2);
  EXPECT_TRUE(IsPlaying());
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(Index(), 0);
  const auto calls = FakeSound::Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "System_CreateSound /music/t3.mp3 0x40"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "System_CreateSound /music/t1.mp3 0x40"), 1);
  FakeSound::SetPlaying(true);
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(Index(), 0);
}

// Shortly before the end the next entry is queued on the library; at the end it becomes the
// playing one without being started again, and a stop drops what is queued.
TEST_F(MonitorTest, TheNextEntryIsQueuedBeforeTheEndAndTakesOverWithoutAStart) {
  SetPlaylist(3);
  Start(2);
  const auto queueCalls = [] {
    const auto calls = FakeSound::Calls();
    return std::count(calls.begin(), calls.end(), "Channel_QueueSound");
  };
  PlayerMonitorPass(nullptr);  // 162 s before the end: nothing queued yet
  EXPECT_EQ(queueCalls(), 0);
  FakeSound::SetPosition(241000);
  PlayerMonitorPass(nullptr);
  PlayerMonitorPass(nullptr);  // queued once only
  auto calls = FakeSound::Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "System_CreateSound /music/t1.mp3 0x40"), 1);
  EXPECT_EQ(queueCalls(), 1);
  EXPECT_EQ(Index(), 2);  // the queued entry is not shown before it plays

  FMOD_SOUND* ended = Sound();
  FakeSound::ClearCalls();
  FakeSound::SetPlaying(false);
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(Title(), "Track 1");
  EXPECT_TRUE(IsPlaying());
  EXPECT_FALSE(FakeSound::Live(ended));
  calls = FakeSound::Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) {
                            return call.starts_with("System_CreateSound") ||
                                   call.starts_with("System_PlaySound");
                          }),
            0);

  FakeSound::SetPlaying(true);
  PlayerMonitorPass(nullptr);  // queues entry 2 after entry 1
  FMOD_SOUND* playing = Sound();
  calls = FakeSound::Calls();
  ASSERT_EQ(std::count(calls.begin(), calls.end(), "System_CreateSound /music/t2.mp3 0x40"), 1);
  FakeSound::ClearCalls();
  PlayerStop();
  EXPECT_FALSE(FakeSound::Live(playing));
  calls = FakeSound::Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Sound_Release"), 2);
}

// A length a playlist file gave (the entries here hold 1 s) holds until the track is opened:
// its own length (245 s) then replaces it, in the list and in the stored list, for a track
// started and for one that follows without a gap.
TEST_F(MonitorTest, ATracksOwnLengthReplacesTheOneItsEntryHeld) {
  namespace reg = lirovanto::registry;
  const auto storedTime = [](const char* Name) {
    reg::Key key;
    std::uint32_t time = 0;
    if (reg::Key::open_for_reading("\\Software\\Far\\Plugins\\Lirovanto\\Playlist", key) ==
        reg::Status::ok) {
      key.read_dword(Name, time);
    }
    return time;
  };
  const auto entryTime = [](std::size_t Index) {
    std::lock_guard lock(PlayerLock);
    return Playlist[Index].Time;
  };
  SetPlaylist(3);
  SavePlaylist();
  Start(0);
  EXPECT_EQ(entryTime(0), 245000u);
  EXPECT_EQ(storedTime("   0 Time"), 245000u);
  FakeSound::SetPosition(241000);
  PlayerMonitorPass(nullptr);  // queues entry 1
  EXPECT_EQ(entryTime(1), 1000u) << "not before it plays";
  FakeSound::SetPlaying(false);
  PlayerMonitorPass(nullptr);
  ASSERT_EQ(Index(), 1);
  EXPECT_EQ(entryTime(1), 245000u);
  EXPECT_EQ(storedTime("   1 Time"), 245000u);
  EXPECT_EQ(storedTime("   2 Time"), 1000u);
}

// A pause given while the ended track's last moments were still in the output holds for the
// entry that takes over.
TEST_F(MonitorTest, APauseAtTheVeryEndHoldsForTheQueuedEntry) {
  SetPlaylist(2);
  Start(0);
  FakeSound::SetPosition(244900);
  PlayerMonitorPass(nullptr);  // queues entry 2
  PlayerPauseUnpause();
  FakeSound::SetPlaying(false);
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(Index(), 1);
  EXPECT_TRUE(FakeSound::Paused(Channel()));
}

// The user picks a track just as the playing one ends: the monitor, which saw the end before
// the choice, must not move on from the chosen entry.
TEST_F(MonitorTest, AnEndSeenBeforeTheUsersChoiceDoesNotOvertakeIt) {
  SetPlaylist(3);
  Start(1);
  std::uint64_t seen = 0;
  {
    std::lock_guard lock(PlayerLock);
    seen = PlayerGeneration;
  }
  PlayerChoose(0);
  PlayerPlayNextAfterEnd(seen);
  EXPECT_EQ(Index(), 0);
  PlayerPlay(true);
  EXPECT_EQ(Index(), 0);
  const auto calls = FakeSound::Calls();
  EXPECT_EQ(calls[calls.size() - 4].rfind("System_PlaySound", 0), 0u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "System_CreateSound /music/t1.mp3 0x40"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "System_CreateSound /music/t3.mp3 0x40"), 0);
}

TEST_F(MonitorTest, AnEmptiedPlaylistStopsTheAdvance) {
  SetPlaylist(3);
  Start(0);
  SetPlaylist(0, 0);
  FakeSound::SetPlaying(false);
  FakeSound::ClearCalls();
  PlayerMonitorPass(nullptr);
  EXPECT_TRUE(IsPlaying());
  const auto calls = FakeSound::Calls();
  EXPECT_EQ(std::count_if(
                calls.begin(), calls.end(),
                [](const std::string& call) { return call.rfind("System_CreateSound", 0) == 0; }),
            0);
  EXPECT_EQ(Host.TextCalls().size(), 1u);  // the line still shows the loaded track
}

// Every entry that the monitor would move on to fails to open: each is passed over without a
// box, and the list stops with one note.
TEST_F(MonitorTest, AListOfWhichNothingOpensStopsWithOneNote) {
  SetPlaylist(3);
  Start(0);
  TFakeSoundScript script;
  script.CreateSound = FMOD_ERR_FORMAT;
  script.IsPlaying = false;
  FakeSound::Script(script);
  PlayerMonitorPass(nullptr);
  PlayerMonitorPass(nullptr);
  EXPECT_FALSE(IsPlaying());
  EXPECT_TRUE(Host.MessageCalls().empty());
  const auto calls = FakeSound::Calls();
  EXPECT_EQ(std::count_if(
                calls.begin(), calls.end(),
                [](const std::string& call) { return call.rfind("System_CreateSound", 0) == 0; }),
            3);  // t2, t3, and t1 once more: it played before, but may be gone since
  EXPECT_NE(Host.TextCalls().back().Str.find("[ stopped | "), std::string::npos);
  EXPECT_NE(Host.TextCalls().back().Str.find("Nothing plays"), std::string::npos);
}

TEST_F(MonitorTest, ALastingLengthFailureIsShownOncePerSound) {
  SetPlaylist(2);
  Start(0);
  FakeSound::SetLengthResult(FMOD_ERR_FILE_BAD);
  PlayerMonitorPass(nullptr);
  PlayerMonitorPass(nullptr);
  ASSERT_EQ(Host.MessageCalls().size(), 1u);
  EXPECT_NE(Host.MessageCalls()[0].Lines[1].find("[PT3]"), std::string::npos);
  // The line is drawn with a length of 0.
  EXPECT_EQ(Host.TextCalls().back().Str.substr(0, 13), "[ 01:23/00:00");
  PlayerPlayNext();
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(Host.MessageCalls().size(), 2u);
  // A pass that read the sound just before the user stopped it sees its query fail: no box.
  FMOD_SOUND* stopped = Sound();
  PlayerStop();
  EXPECT_NE(PlayerLengthError(FMOD_ERR_INVALID_HANDLE, stopped), 0);
  EXPECT_EQ(Host.MessageCalls().size(), 2u);
}

// A message box that stays open until the test closes it; later boxes close at once.
std::mutex BoxLock;
std::condition_variable BoxChanged;
int BoxesShown = 0;
bool BoxClosed = false;

int32_t WaitingMessage(int32_t, uint32_t, const char*, const char* const*, int32_t, int32_t) {
  std::unique_lock lock(BoxLock);
  if (++BoxesShown == 1) {
    BoxChanged.notify_all();
    BoxChanged.wait(lock, [] { return BoxClosed; });
  }
  return 0;
}

// A thread whose body throws at once.
class TThrowingThread : public TThread {
 public:
  TThrowingThread() : TThread(64 * 1024, "test") { Start(); }
  ~TThrowingThread() override { WaitFor(); }

 protected:
  void Execute() override { throw std::runtime_error("the pass went wrong"); }
};

// A thread that an exception ends says so in the trace and in one box: the playlist would
// otherwise stop advancing without a word.
TEST_F(MonitorTest, AThreadEndedByAnExceptionIsTracedAndShownOnce) {
  {
    TThrowingThread thread;
    thread.WaitFor();
  }
  const auto boxes = Host.MessageCalls();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Flags, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK);
  ASSERT_EQ(boxes[0].Lines.size(), 3u);
  EXPECT_EQ(boxes[0].Lines[0], "Lirovanto 0.46");
  EXPECT_EQ(boxes[0].Lines[1],
            "A task of the player stopped after an error; restart the program to go on playing.");
  EXPECT_EQ(boxes[0].Lines[2], "The test thread stopped: the pass went wrong");
  EXPECT_NE(readFile(Env.TraceFile()).find(boxes[0].Lines[2]), std::string::npos);
}

class MonitorThreadTest : public PlaybackFixture {
 protected:
  MonitorThreadTest() : PlaybackFixture(true) {}
};

// Polls Done until it holds; false after a minute (a guard against hangs, not a speed check).
bool WaitUntil(const std::function<bool()>& Done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A pass gives the sound system its update: with nothing playing there is none, however long
// the monitor is left alone.
void ExpectMonitorSleeping() {
  ASSERT_TRUE(WaitUntil([] { return PlayerTestMonitorSleeping(); }));
  const int passes = FakeSound::Updates();
  std::this_thread::sleep_for(std::chrono::milliseconds(350));  // three passes of a playing track
  EXPECT_EQ(FakeSound::Updates(), passes);
  EXPECT_TRUE(PlayerTestMonitorSleeping());
}

void ExpectMonitorPassing() {
  const int passes = FakeSound::Updates();
  EXPECT_TRUE(WaitUntil([&] { return FakeSound::Updates() >= passes + 3; }));
}

TEST_F(MonitorThreadTest, SleepsWhileNothingPlaysAndWakesForTheUser) {
  SetPlaylist(2);
  ExpectMonitorSleeping();  // never started
  PlayerPlay(true);
  ExpectMonitorPassing();
  PlayerPauseUnpause();
  ExpectMonitorSleeping();
  PlayerPauseUnpause();
  ExpectMonitorPassing();
  PlayerStop();
  ExpectMonitorSleeping();
}

// A free row below a visible panel, where the line is drawn.
void ShowPanel(FakeHost& Host) {
  TPanelInfo panel{};
  panel.Visible = 1;
  panel.PanelRect = {0, 1, 39, 20};
  Host.SetPanelInfo(INVALID_HANDLE_VALUE32, panel);
}

bool LineDrawn(const FakeHost& Host, const std::string& Text) {
  const auto texts = Host.TextCalls();
  return std::any_of(texts.begin(), texts.end(),
                     [&](const auto& Call) { return Call.Str.find(Text) != std::string::npos; });
}

// The resume point is brought back after the monitor's first pass (the playlist is read
// then): the monitor, asleep by then, is woken to show it.
TEST_F(MonitorThreadTest, TheResumePointWakesTheMonitorToShowIt) {
  ShowPanel(Host);
  Host.SetRepaintGeneration(7);
  ASSERT_TRUE(WaitUntil([] { return PlayerTestMonitorSleeping(); }));
  SetPlaylist(3);
  PlayerResume({"/music/t2.mp3", 1, 61000}, false);
  EXPECT_TRUE(WaitUntil([&] { return LineDrawn(Host, "01:01/00:01 paused | 2/3 |"); }));
}

// The volume keys while nothing plays: the sleeping monitor wakes to show the new volume.
TEST_F(MonitorThreadTest, AVolumeChangeIsShownWhileNothingPlays) {
  ShowPanel(Host);
  Host.SetRepaintGeneration(7);
  SetPlaylist(3);
  PlayerResume({"/music/t2.mp3", 1, 61000}, false);
  ASSERT_TRUE(WaitUntil([&] { return LineDrawn(Host, "01:01/00:01 paused | 2/3 | 100% |"); }));
  ASSERT_TRUE(WaitUntil([] { return PlayerTestMonitorSleeping(); }));
  PlayerStepVolume(-5);
  EXPECT_TRUE(WaitUntil([&] { return LineDrawn(Host, "01:01/00:01 paused | 2/3 | 95% |"); }));
}

// Nothing plays: on a host that tells its repaints the monitor sleeps; on one that does not,
// a repaint may erase the line at any time, so it is drawn again every so often.
TEST_F(MonitorThreadTest, AShownLineIsKeptOnAHostWithoutRepaints) {
  ShowPanel(Host);
  SetPlaylist(2);
  for (const std::intptr_t generation : {7, 0}) {
    SCOPED_TRACE(generation);
    Host.SetRepaintGeneration(generation);
    PlayerPlay(true);
    ExpectMonitorPassing();
    Host.ClearCalls();
    PlayerPauseUnpause();
    if (generation != 0) {
      ExpectMonitorSleeping();
      PlayerPauseUnpause();
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return LineDrawn(Host, " paused | "); }));
    // A wake given during a pass may bring one more pass; the rest come by themselves.
    Host.ClearCalls();
    EXPECT_TRUE(WaitUntil([&] { return Host.TextCalls().size() >= 3; }));
    EXPECT_TRUE(LineDrawn(Host, " paused | 1/2 |"));
  }
}

TEST_F(MonitorThreadTest, ABoxOnTheMonitorNeitherBlocksTheEngineNorExit) {
  StartupInfo.Message = &WaitingMessage;
  SetPlaylist(3);
  FakeSound::SetLengthResult(FMOD_ERR_FILE_BAD);
  PlayerPlay(true);
  {
    std::unique_lock lock(BoxLock);
    ASSERT_TRUE(BoxChanged.wait_for(lock, std::chrono::seconds(60), [] { return BoxesShown > 0; }));
  }
  // The monitor waits in its box; the user goes on using the player and the playlist.
  PlayerPlayNext();
  EXPECT_EQ(Index(), 1);
  {
    std::lock_guard lock(PlayerLock);
    Playlist.pop_back();
  }
  PlayerStop();
  PlayerPlay(true);
  EXPECT_TRUE(IsPlaying());
  // Exit while the box is still open: it ends once the user closes the box.
  std::thread exit([] { ExitFAR(); });
  {
    std::lock_guard lock(BoxLock);
    BoxClosed = true;
  }
  BoxChanged.notify_all();
  exit.join();
  EXPECT_EQ(Sound(), nullptr);
  std::lock_guard lock(PlayerLock);
  EXPECT_EQ(FmodSystem, nullptr);
  EXPECT_EQ(PlayerThread, nullptr);
}

}  // namespace
