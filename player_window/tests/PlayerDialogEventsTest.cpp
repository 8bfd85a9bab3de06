// PlayerDialogEventsTest.cpp: the player window's buttons, keys and mouse clicks, and what
// its refresh shows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FarKeys.h"
#include "PlayerWindowFixture.h"
#include "Screen.h"
#include "player_window/BigGlyphs.h"

namespace {

using PlayerDialogEvents = PlayerWindowTest;
using Rows = std::vector<std::string>;

TEST_F(PlayerDialogEvents, RefreshShowsThePlayingState) {
  const std::string empty = "The playlist is empty";
  // The label names what the button would do next: Play when stopped or paused, Pause while
  // playing. Rewind and fast forward need a loaded track, while the rest need just a playlist that
  // is not empty.
  const struct {
    const char* Name;
    int Entries;
    bool Play, Pause;
    const char* Label;
    std::set<int> Disabled;
    std::string Title;
  } cases[] = {
      {"empty playlist",
       0,
       false,
       false,
       " &Play  ",
       {idPlayPause, idStop, idRewnd, idFForw, idPrev, idNext},
       empty},
      {"stopped", 3, false, false, " &Play  ", {idRewnd, idFForw}, ""},
      {"playing", 3, true, false, " P&ause ", {}, "Track 2"},
      {"paused", 3, true, true, " &Play  ", {}, "Track 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetPlaylist(c.Entries);
    if (c.Play) Start(1);
    if (c.Pause) PlayerPauseUnpause();
    RunWindow([&](FakeDialog& Dialog) {
      // A failed ASSERT in here leaves the lambda alone; FakeDialog then closes the window by
      // itself and the loop goes on.
      ASSERT_TRUE(Dialog.WaitForRefreshes(1));
      EXPECT_EQ(Dialog.Text(idPlayPause), c.Label);
      for (const int item : {idPlayPause, idStop, idRewnd, idFForw, idPrev, idNext}) {
        EXPECT_EQ(Dialog.Disabled(item), c.Disabled.count(item) == 1) << "item " << item;
      }
      // Always Right - Left - 12 characters: a short title covers what a long one left.
      const int width = Dialog.Width() - 1 - 12;
      // An empty title is padded with blanks to the full width, which is 29 in the 42-column
      // window.
      EXPECT_EQ(Dialog.Text(idTitle), FitText(c.Title, width));
      EXPECT_EQ(TextLength(Dialog.Text(idTitle)), width);
    });
    // Playback outlives the window, so it is stopped here to let the next case set its own state.
    PlayerStop();
  }
}

// >> pressed again and again past the end of a track: while the next one opens nothing
// plays, yet the focus stays on >>, so the next press does not land on |<.
TEST_F(PlayerDialogEvents, TheFocusStaysOnAButtonThatTheStateWouldDisable) {
  SetPlaylist(3);
  Start(0);
  RunWindow([&](FakeDialog& Dialog) {
    ASSERT_TRUE(Dialog.WaitForRefreshes(1));
    // The focus has to be on >> before the stop; the other way round, a refresh in between could
    // disable the button while it is not focused.
    Dialog.MoveFocus(idFForw);
    PlayerStop();
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));  // one refresh that began after the stop
    // FakeDialog moves the focus away as soon as the focused item is disabled, so even a brief
    // disabling would show up here.
    EXPECT_EQ(Dialog.Focused(), idFForw);
    EXPECT_FALSE(Dialog.Disabled(idFForw)) << "the focused button stays enabled";
    EXPECT_TRUE(Dialog.Disabled(idRewnd)) << "the others follow the state";
    PlayerPlay(true);
    // Two again: the first refresh to finish may have read the state before PlayerPlay changed it.
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    EXPECT_EQ(Dialog.Focused(), idFForw);
    // Once the user moves on, the refresh disables the button as usual.
    PlayerStop();
    Dialog.MoveFocus(idPlayPause);
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    EXPECT_TRUE(Dialog.Disabled(idFForw));
    EXPECT_EQ(Dialog.Focused(), idPlayPause);
  });
  PlayerStop();
}

TEST_F(PlayerDialogEvents, LongTitleIsCutAtACharacter) {
  SetPlaylist(1);
  {
    // The lock is held for the change of the entry alone and released at the end of the block,
    // before playback starts.
    std::lock_guard lock(PlayerLock);
    // The text before the stars has 17 characters, leaving room for 12 stars in 29. It takes 30
    // bytes in UTF-8, because its 13 Cyrillic letters need two each, so a cut counted in bytes
    // would not reach the stars.
    Playlist[0].Desc = "Ёлочка, зажгись! " + std::string(80, '*');
  }
  Start(0);
  RunWindow([](FakeDialog& Dialog) {
    ASSERT_TRUE(Dialog.WaitForRefreshes(1));
    EXPECT_EQ(Dialog.Text(idTitle), "Ёлочка, зажгись! ************");  // 29 characters
  });
  PlayerStop();
  {
    std::lock_guard lock(PlayerLock);
    // Eighteen characters of two columns each: 36 columns for a field of 29.
    Playlist[0].Desc = "日本語のタイトル、とても長い題名です";
  }
  Start(0);
  RunWindow([](FakeDialog& Dialog) {
    ASSERT_TRUE(Dialog.WaitForRefreshes(1));
    // 29 columns: fourteen wide characters and a space where the fifteenth does not fit.
    EXPECT_EQ(Dialog.Text(idTitle), "日本語のタイトル、とても長い ");
  });
}

TEST_F(PlayerDialogEvents, RefreshDrawsTimesProgressAndVolume) {
  UseWideWindow();
  SetPlaylist(2);
  Start(0);
  RunWindow([&](FakeDialog& Dialog) {
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    // The offsets below depend on this width; with Left at 10 the right edge is column 73.
    ASSERT_EQ(Dialog.Width(), 64);
    const Screen shown(Host.TextCalls());
    constexpr int Left = FakeDialog::Left, Top = FakeDialog::Top;
    const int right = Left + Dialog.Width() - 1;
    EXPECT_EQ(ReadBigTime(shown, Left + 6, Top + 4), "01:15");
    // Column 24 is the time's column 6 plus the 18 at which WriteBigTimeEx puts the tenths; row 6
    // is the bottom row of the time.
    EXPECT_EQ(shown.Row(Left + 24, Top + 6, 2), " ▀");  // .3 s
    // The track length, 200000 ms, is 3 minutes 20 seconds.
    EXPECT_EQ(ReadBigTime(shown, right - 33, Top + 4), "03:20");
    // 41 cells: 41 * 75300 / 200000 = 15 filled.
    EXPECT_EQ(shown.Row(Left + 6, Top + 8, 41), LoopStr("█", 15) + LoopStr("░", 26));
    // The dot is an undrawn cell: the bar ends at column 46 and must not run past it.
    EXPECT_EQ(shown.Row(Left + 47, Top + 8, 1), ".");
    EXPECT_EQ(shown.Rows(right - 14, Top + 5, 9, 3), (Rows{"    ☻☻☻ +", " ☻☻☻☻☻☻☻ ", "- ☻☻☻    "}));
    EXPECT_EQ(shown.Row(right - 14, Top + 8, 9), "  100%   ");  // the gauge's number
  });
  EXPECT_GE(DefaultsFor(DN_DRAWDLGITEM), 3);  // drawing is left to the host as well
  // The window handles DM_REFRESH completely and passes none on to the host's default procedure.
  EXPECT_EQ(DefaultsFor(DM_REFRESH), 0);
}

// The messages sent to the window as (message, item), other than DM_REFRESH and the
// DM_GETDLGRECT with which drawing an item finds the window.
std::vector<std::pair<int32_t, int32_t>> SentToTheWindow(const FakeHost& Host) {
  std::vector<std::pair<int32_t, int32_t>> sent;
  for (const auto& call : Host.SendDlgMessageCalls()) {
    // The refresh thread sends DM_REFRESH through the same host function, so without this filter
    // the list would fill up even when nothing changed.
    if (call.Msg != DM_REFRESH && call.Msg != DM_GETDLGRECT) {
      sent.emplace_back(call.Msg, call.Param1);
    }
  }
  return sent;
}

// Most refreshes find the window as the last one left it: they send it nothing, draw nothing
// and ask the sound library only where it is. The next tenth of a second redraws the time
// alone; the host's repaint of the whole window brings everything back.
TEST_F(PlayerDialogEvents, ARefreshDrawsOnlyWhatChanged) {
  UseWideWindow();
  SetPlaylist(2);
  Start(0);
  RunWindow([&](FakeDialog& Dialog) {
    constexpr int Left = FakeDialog::Left, Top = FakeDialog::Top;
    // The first refresh draws everything. The records are cleared after it, so what follows shows
    // the cost of a refresh with no change.
    ASSERT_TRUE(Dialog.WaitForRefreshes(1));
    Host.ClearCalls();
    FakeSound::ClearCalls();
    ASSERT_TRUE(Dialog.WaitForRefreshes(3));
    EXPECT_TRUE(SentToTheWindow(Host).empty());
    EXPECT_TRUE(Host.TextCalls().empty());
    // Position and pause state are what may change from one refresh to the next without a user's
    // action. Any other sound call, such as asking for the length again, fails the test.
    for (const std::string& call : FakeSound::Calls()) {
      EXPECT_TRUE(call.rfind("Channel_GetPosition", 0) == 0 ||
                  call.rfind("Channel_GetPaused", 0) == 0)
          << call;
    }

    // From 75300 to 75400 ms the seconds stay at 75 and just the tenth goes from 3 to 4.
    FakeSound::SetPosition(75400);
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));  // one that began after the move
    // The host's records were not cleared since the list was found empty, so this one DM_SHOWITEM
    // is all that the move caused. Neither the progress bar nor the length is shown again.
    EXPECT_EQ(SentToTheWindow(Host),
              (std::vector<std::pair<int32_t, int32_t>>{{DM_SHOWITEM, idTime1}}));
    EXPECT_EQ(Screen(Host.TextCalls()).Row(Left + 24, Top + 6, 2), OemToUtf8(DNum[4]));

    Host.ClearCalls();
    // After the host repaints the whole window, what the refresh remembers as drawn no longer
    // holds, so everything must be sent again.
    Dialog.Deliver(DN_DRAWDIALOG);
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    const int right = Left + Dialog.Width() - 1;
    // The volume did not change, so its number appears here just because of the full redraw.
    EXPECT_EQ(Screen(Host.TextCalls()).Row(right - 14, Top + 8, 9), "  100%   ");
    EXPECT_FALSE(SentToTheWindow(Host).empty());
  });
}

TEST_F(PlayerDialogEvents, NothingLoadedShowsZeros) {
  UseWideWindow();
  SetPlaylist(2);
  RunWindow([&](FakeDialog& Dialog) {
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    const Screen shown(Host.TextCalls());
    constexpr int Left = FakeDialog::Left, Top = FakeDialog::Top;
    EXPECT_EQ(ReadBigTime(shown, Left + 6, Top + 4), "00:00");
    EXPECT_EQ(ReadBigTime(shown, Left + Dialog.Width() - 1 - 33, Top + 4), "00:00");
    EXPECT_EQ(shown.Row(Left + 6, Top + 8, 41), LoopStr("░", 41));
  });
  // Opening, refreshing and closing the window changes nothing in the sound library when no track
  // was started.
  EXPECT_TRUE(SoundActions().empty());
}

TEST_F(PlayerDialogEvents, ButtonsDriveThePlayback) {
  // The lists hold the calls that the click brought, without those of Start. Seeking moves 10
  // seconds either way from 75300 ms, to 65300 or 85300. Previous and next release the old sound
  // before they create the new one, and go from index 1 to 0 or 2.
  const struct {
    const char* Name;
    int32_t Button;
    std::vector<std::string> Actions;  // sound calls that change something
    bool PlayingAfter;
    int IndexAfter;
  } cases[] = {
      {"stop", idStop, {"Sound_Release"}, false, 1},
      {"rewind", idRewnd, {"Channel_SetPosition 65300 1"}, true, 1},
      {"fast forward", idFForw, {"Channel_SetPosition 85300 1"}, true, 1},
      {"pause", idPlayPause, {"Channel_SetPaused 1"}, true, 1},
      {"previous",
       idPrev,
       {"Sound_Release", "System_CreateSound /music/t1.mp3 0x40", "System_PlaySound -1 1",
        "Channel_SetVolume 1", "Channel_SetPaused 0"},
       true,
       0},
      {"next",
       idNext,
       {"Sound_Release", "System_CreateSound /music/t3.mp3 0x40", "System_PlaySound -1 1",
        "Channel_SetVolume 1", "Channel_SetPaused 0"},
       true,
       2},
      {"playlist", idPlaylist, {}, true, 1},
      {"about", idAbout, {}, true, 1},
      {"help", idHelp, {}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetPlaylist(3);
    Start(1);
    // A known position makes the seek targets exact.
    FakeSound::SetPosition(75300);
    RunWindow([&](FakeDialog& Dialog) { EXPECT_EQ(Dialog.Deliver(DN_BTNCLICK, c.Button), 0); });
    EXPECT_EQ(SoundActions(), c.Actions);
    // This is read after the window has closed, so a track still playing also shows that closing
    // does not stop it.
    EXPECT_EQ(IsPlaying(), c.PlayingAfter);
    EXPECT_EQ(Index(), c.IndexAfter);
    // A click on one of these buttons is dealt with by the window and not handed to the host as
    // well.
    EXPECT_EQ(DefaultsFor(DN_BTNCLICK), 0);
    PlayerStop();
  }
}

TEST_F(PlayerDialogEvents, PlayPauseResumesAfterAPause) {
  SetPlaylist(2);
  RunWindow([&](FakeDialog& Dialog) {
    Dialog.Deliver(DN_BTNCLICK, idPlayPause);  // stopped: starts the current entry
    // The label is set by a refresh, and the one under way during the click may still show the old
    // state; the second began after it.
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    EXPECT_EQ(Dialog.Text(idPlayPause), " P&ause ");
    Dialog.Deliver(DN_BTNCLICK, idPlayPause);
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    EXPECT_EQ(Dialog.Text(idPlayPause), " &Play  ");
    Dialog.Deliver(DN_BTNCLICK, idPlayPause);
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    EXPECT_EQ(Dialog.Text(idPlayPause), " P&ause ");
  });
  // The first click creates and starts the sound; the channel gets its volume before
  // Channel_SetPaused 0 lets it run. The other two clicks just pause and resume that channel: a
  // second System_CreateSound would mean that the track began anew.
  EXPECT_EQ(SoundActions(), (std::vector<std::string>{
                                "System_CreateSound /music/t1.mp3 0x40", "System_PlaySound -1 1",
                                "Channel_SetVolume 1", "Channel_SetPaused 0", "Channel_SetPaused 1",
                                "Channel_SetPaused 0"}));
}

// Space plays and pauses whatever button has the focus, and the button is not pressed too.
TEST_F(PlayerDialogEvents, SpaceTogglesPlayAndPause) {
  SetPlaylist(2);
  RunWindow([&](FakeDialog& Dialog) {
    // The result 1 reports the key as handled, which keeps the host from pressing the focused
    // button, here Stop.
    EXPECT_EQ(Dialog.Deliver(DN_KEY, idStop, KEY_SPACE), 1);  // stopped: starts the entry
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    EXPECT_EQ(Dialog.Text(idPlayPause), " P&ause ");
    EXPECT_EQ(Dialog.Deliver(DN_KEY, idNext, KEY_SPACE), 1);
    ASSERT_TRUE(Dialog.WaitForRefreshes(2));
    EXPECT_EQ(Dialog.Text(idPlayPause), " &Play  ");
  });
  // There is no Sound_Release and no second track, which Stop or Next would have added had they
  // acted too.
  EXPECT_EQ(SoundActions(),
            (std::vector<std::string>{"System_CreateSound /music/t1.mp3 0x40",
                                      "System_PlaySound -1 1", "Channel_SetVolume 1",
                                      "Channel_SetPaused 0", "Channel_SetPaused 1"}));
  EXPECT_EQ(DefaultsFor(DN_KEY), 0);
}

TEST_F(PlayerDialogEvents, AboutAndHelp) {
  RunWindow([](FakeDialog& Dialog) {
    Dialog.Deliver(DN_BTNCLICK, idAbout);
    Dialog.Deliver(DN_BTNCLICK, idHelp);
  });
  const auto boxes = Host.MessageCalls();
  ASSERT_EQ(boxes.size(), 1u);
  // FMSG_MB_OK brings the OK button, so the box passes no buttons of its own. With FMSG_ALLINONE
  // the title and the text travel as one string, which the fake host splits into Lines.
  EXPECT_EQ(boxes[0].Flags, FMSG_MB_OK | FMSG_ALLINONE);
  EXPECT_EQ(boxes[0].HelpTopic, "About");
  EXPECT_EQ(boxes[0].ButtonsNumber, 0);
  ASSERT_EQ(boxes[0].Lines.size(), 2u);
  EXPECT_EQ(boxes[0].Lines[0], "About Lirovanto");
  EXPECT_EQ(boxes[0].Lines[1].rfind("Lirovanto 0.46, sound ", 0), 0u) << boxes[0].Lines[1];
  EXPECT_EQ(boxes[0].Lines[1].find('$'), std::string::npos);
  const auto help = Host.ShowHelpCalls();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].ModuleName, FakeHost::ModuleName);
  // With FHELP_SELFHELP and the module's name but no topic, the choice of the page is left to the
  // host.
  EXPECT_FALSE(help[0].Topic.has_value());
  EXPECT_EQ(help[0].Flags, static_cast<uint32_t>(FHELP_SELFHELP));
}

// 'm' moves the playback mode on whatever item has the focus, and the label follows at once.
TEST_F(PlayerDialogEvents, TheModeKeyCyclesTheModeAndTheLabelFollows) {
  std::vector<std::string> labels;
  RunWindow([&labels](FakeDialog& Dialog) {
    // The label already shows the current mode when the script begins.
    labels.push_back(Dialog.Text(idMode));
    // No refresh is awaited between the key and the next label, so the key's handler has to set
    // the text itself. Either case of the letter works.
    EXPECT_EQ(Dialog.Deliver(DN_KEY, idStop, 'm'), 0);
    labels.push_back(Dialog.Text(idMode));
    EXPECT_EQ(Dialog.Deliver(DN_KEY, idPlayPause, 'M'), 0);
    labels.push_back(Dialog.Text(idMode));
  });
  // The labels are all 14 characters long, so a shorter one covers what a longer one left.
  EXPECT_EQ(labels,
            (std::vector<std::string>{"[ repeat all ]", "[ repeat one ]", "[ play once  ]"}));
  EXPECT_EQ(PlayerGetMode(), TPlayMode::PlayOnce);
}

TEST_F(PlayerDialogEvents, KeypadPlusAndMinusChangeTheVolume) {
  SetPlaylist(1);
  Start(0);
  // Each call takes off one step of 1, so fifty bring the volume from 100 to 50.
  for (int i = 0; i < 50; ++i) PlayerSetVolumeLess();  // the player's volume, 50
  RunWindow([](FakeDialog& Dialog) {
    EXPECT_EQ(Dialog.Deliver(DN_KEY, idStop, KEY_ADD), 0);
    EXPECT_EQ(Dialog.Deliver(DN_KEY, idRewnd, KEY_ADD), 0);
    EXPECT_EQ(Dialog.Deliver(DN_KEY, idPlaylist, KEY_SUBTRACT), 0);
    // Enter and the plain plus sign are not volume keys; just the keypad's KEY_ADD and
    // KEY_SUBTRACT are.
    Dialog.Deliver(DN_KEY, idPlayPause, KEY_ENTER);
    Dialog.Deliver(DN_KEY, idPlayPause, '+');
  });
  // Two steps up and one down from 50 give 51, which the channel holds as the fraction 0.51; hence
  // the tolerance for float rounding.
  EXPECT_NEAR(FakeSound::Volume(Channel()), 0.51f, 1e-6f);
  EXPECT_EQ(PlayerGetVolume(), 51);
  // Collects the keys that went on to the default procedure. The three volume keys must be absent.
  std::vector<intptr_t> passedOn;
  for (const auto& call : Host.DefDlgProcCalls()) {
    if (call.Msg == DN_KEY) passedOn.push_back(call.Param2);
  }
  EXPECT_EQ(passedOn, (std::vector<intptr_t>{KEY_ENTER, '+'}));
}

TEST_F(PlayerDialogEvents, ClickOnTheProgressBarSeeks) {
  // The bar is W - 23 = 19 cells wide; the track 200000 ms long.
  const struct {
    // Column counts from the item's left edge. The target is Column * 200000 / 19 rounded to the
    // nearest millisecond: column 5 gives 52631.6, so 52632. The last cell, 18, therefore stays
    // short of the track's end, and columns below 0 or from 19 on do nothing.
    int16_t Column;
    int32_t Item;
    std::vector<std::string> Actions;
  } cases[] = {
      {0, idProgress, {"Channel_SetPosition 0 1"}},
      {5, idProgress, {"Channel_SetPosition 52632 1"}},    // 5/19
      {18, idProgress, {"Channel_SetPosition 189474 1"}},  // 18/19
      {-1, idProgress, {}},                                // never a huge seek
      {-32768, idProgress, {}},
      {19, idProgress, {}},  // past the bar
      {3, idTitle, {}},
      {3, idPlayPause, {}},
  };
  SetPlaylist(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Column);
    // Each case needs a loaded track, or a click without a seek would prove nothing.
    Start(0);
    MOUSE_EVENT_RECORD mouse{};
    mouse.dwMousePosition = {c.Column, 0};
    mouse.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    RunWindow([&](FakeDialog& Dialog) {
      // The record travels as a pointer in Param2, as the host sends it, and lives until the
      // window has closed. The result is 0 and the host gets no default call, whether or not the
      // click sought.
      EXPECT_EQ(Dialog.Deliver(DN_MOUSECLICK, c.Item, reinterpret_cast<intptr_t>(&mouse)), 0);
    });
    EXPECT_EQ(SoundActions(), c.Actions);
    EXPECT_EQ(DefaultsFor(DN_MOUSECLICK), 0);
  }
}

TEST_F(PlayerDialogEvents, OtherMessagesGoToTheHost) {
  RunWindow([](FakeDialog& Dialog) {
    for (const int32_t msg : {DN_GOTFOCUS, DN_HELP, DN_ENTERIDLE, DN_CTLCOLORDLGITEM}) {
      Dialog.Deliver(msg, 3, 0);
    }
    Dialog.Deliver(DN_BTNCLICK, 3);  // not a button of the window's
  });
  // Each message must reach the default procedure exactly once. DN_INITDIALOG and DN_CLOSE are not
  // sent by the script but by FakeDialog as it opens and closes the window, and the default's
  // answer to DN_CLOSE is what lets it close.
  for (const int32_t msg : {DN_INITDIALOG, DN_GOTFOCUS, DN_HELP, DN_ENTERIDLE, DN_CTLCOLORDLGITEM,
                            DN_BTNCLICK, DN_CLOSE}) {
    EXPECT_EQ(DefaultsFor(msg), 1) << msg;
  }
}

TEST_F(PlayerDialogEvents, FailedLengthQueryIsShownOncePerSound) {
  SetPlaylist(2);
  Start(0);
  // The failure is set after Start, so the track loads normally and the error first appears when
  // the window asks for the length.
  FakeSound::SetLengthResult(FMOD_ERR_FILE_BAD);
  RunWindow([&](FakeDialog& Dialog) {
    // Several refreshes pass while the length is unavailable; a warning repeated by each would
    // give more than the one box expected below.
    ASSERT_TRUE(Dialog.WaitForRefreshes(5));
    const Screen shown(Host.TextCalls());
    // A length that cannot be read is shown as zero.
    EXPECT_EQ(ReadBigTime(shown, FakeDialog::Left + Dialog.Width() - 1 - 33, FakeDialog::Top + 4),
              "00:00");
  });
  const auto boxes = Host.MessageCalls();
  // The sizes are asserted before the lines are indexed, so a missing box ends the test instead of
  // reading past the end.
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_GE(boxes[0].Lines.size(), 2u);
  EXPECT_NE(boxes[0].Lines[1].find("[PT3]"), std::string::npos) << boxes[0].Lines[1];
}

}  // namespace
