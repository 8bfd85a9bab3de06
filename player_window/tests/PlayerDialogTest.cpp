// PlayerDialogTest.cpp: the player window's layout and the call that shows it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PlayerWindowFixture.h"
#include "plugin/PluginsMenu.h"
#include "plugin/core/Messages.h"
#include "plugin/core/StartupInfo.h"

namespace {

// Checks the player window through the dialog call that the fake host records, with a script
// standing in for the user. The layout tests run the window and compare the recorded size, flags
// and items with expected ones: TItem holds one expected row, operator== matches it and Describe
// prints the item that differs. A test that reads the records of several runs clears them in
// between, so that the first record is the latest window's. The last test goes through the plugins
// menu instead and looks at the handle returned and the trace.
struct TItem {
  int Type, X1, Y1, X2, Y2;
  unsigned Flags;
  std::string Data;
};

// Focus and Param.Selected are not compared here, so the layout loop checks them separately.
bool operator==(const TItem& A, const TFarDialogItem& B) {
  return A.Type == B.ItemType && A.X1 == B.X1 && A.Y1 == B.Y1 && A.X2 == B.X2 && A.Y2 == B.Y2 &&
         A.Flags == B.Flags && A.Data == B.Data;
}

// Prints the fields in the order of the expected table, flags in hex, so a failure can be held
// against its row.
std::string Describe(const TFarDialogItem& Item) {
  std::ostringstream Out;
  Out << "{" << Item.ItemType << ", " << Item.X1 << ", " << Item.Y1 << ", " << Item.X2 << ", "
      << Item.Y2 << ", 0x" << std::hex << Item.Flags << std::dec << ", \"" << Item.Data << "\"}";
  return Out.str();
}

using PlayerDialogLayout = PlayerWindowTest;

TEST_F(PlayerDialogLayout, ItemsOfTheWindow) {
  // With an empty script the result is -1, the same value the Esc case below closes with.
  EXPECT_EQ(RunWindow({}), -1);
  const auto calls = Host.DialogCalls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& call = calls[0];
  // Button texts " &Play  " (8), " &Stop " (7) and four of 4: W = 8 + 7 + 16 + 11.
  constexpr int W = 42;
  EXPECT_EQ(call.PluginNumber, FakeHost::ModuleNumber);
  // Far centres a dialog whose X1 and Y1 are -1 and takes X2 and Y2 as its width and height.
  EXPECT_EQ(std::vector<int>({call.X1, call.Y1, call.X2, call.Y2}),
            std::vector<int>({-1, -1, W, 13}));
  EXPECT_EQ(call.HelpTopic, "PlayerWindow");
  EXPECT_EQ(call.Reserved, 0u);
  EXPECT_EQ(call.Flags, 0u);
  EXPECT_TRUE(call.HasProc);
  EXPECT_EQ(call.Param, 0);

  // DIF_BTNNOCLOSE keeps the window open on a click. The Playlist button goes without it, because
  // its click has to end the dialog.
  constexpr unsigned Button = DIF_NOBRACKETS | DIF_BTNNOCLOSE;
  // The order matters, since the ids are indexes into this list. Each transport button starts
  // where the text before it ends: 6 + 8 = 14 for Stop, then 14 + 7 = 21, 25, 29 and 33.
  const TItem expected[] = {
      {DI_DOUBLEBOX, 3, 1, W - 4, 11, DIF_SHOWAMPERSAND, "Lirovanto 0.46"},
      {DI_TEXT, 3, 3, 0, 0, DIF_SEPARATOR, ""},
      {DI_TEXT, 3, 9, 0, 0, DIF_SEPARATOR, ""},
      {DI_TEXT, W - 12, 1, 0, 0, 0, "[     ]"},
      {DI_BUTTON, W - 10, 1, 0, 0, Button, "i"},
      {DI_BUTTON, W - 8, 1, 0, 0, Button, "?"},
      {DI_TEXT, 6, 2, 0, 2, DIF_NOFOCUS | DIF_SETCOLOR | 0x39, ""},  // bright blue on 0x3F's
      {DI_USERCONTROL, 6, 4, 25, 6, DIF_NOFOCUS, ""},
      {DI_USERCONTROL, W - 34, 4, W - 18, 6, DIF_NOFOCUS, ""},
      {DI_USERCONTROL, 6, 8, W - 18, 8, DIF_NOFOCUS, ""},
      {DI_BUTTON, 6, 10, 0, 0, Button, " &Play  "},
      {DI_BUTTON, 14, 10, 0, 0, Button, " &Stop "},
      {DI_BUTTON, 21, 10, 0, 0, Button, " << "},
      {DI_BUTTON, 25, 10, 0, 0, Button, " >> "},
      {DI_BUTTON, 29, 10, 0, 0, Button, " |< "},
      {DI_BUTTON, 33, 10, 0, 0, Button, " >| "},
      {DI_TEXT, W - 17, 11, 0, 0, 0, "[          ]"},  // "P&laylist": 9 characters
      {DI_BUTTON, W - 15, 11, 0, 0, DIF_NOBRACKETS, "P&laylist"},
      {DI_TEXT, 5, 11, 0, 0, 0, "[ repeat all ]"},  // the longest mode name: 10 characters
  };
  // Must stop the test on a mismatch, as the loop indexes expected by the recorded count.
  ASSERT_EQ(call.Items.size(), std::size(expected));
  for (std::size_t i = 0; i < call.Items.size(); ++i) {
    EXPECT_TRUE(expected[i] == call.Items[i]) << "item " << i << ": " << Describe(call.Items[i]);
    // Item 10 is idPlayPause: it alone starts with the focus.
    EXPECT_EQ(call.Items[i].Focus, i == 10 ? 1 : 0) << "item " << i;
    EXPECT_EQ(call.Items[i].Param.Selected, i == 10 ? 1 : 0) << "item " << i;
  }
  // Ties the ids to the item positions; 16 is skipped because that item is only the brackets
  // around the Playlist button.
  EXPECT_EQ(std::vector<int>({idAbout, idHelp, idTitle, idTime1, idTime2, idProgress, idPlayPause,
                              idStop, idRewnd, idFForw, idPrev, idNext, idPlaylist, idMode}),
            std::vector<int>({4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18}));
}

// The width is the sum of the six transport texts plus 11, counting the ampersands. In the third
// case Pause, with 15 characters, beats Play: 15 + 5 + 3 + 3 + 2 + 2 + 11 = 41.
TEST_F(PlayerDialogLayout, WidthFollowsTheButtonTexts) {
  const struct {
    const char *Play, *Pause, *Stop, *Rewnd, *FForw, *Prev, *Next, *Playlist;
    int Width;
    const char* PlaylistLabel;
  } cases[] = {
      // Short texts: no lower bound, the time displays overlap.
      {"P", "", "S", "<", ">", "[", "]", "L", 6 + 11, "[  ]"},
      {"", "", "", "", "", "", "", "", 11, "[  ]"},
      // The longer of Play and Pause counts; characters, not bytes.
      {" &Play ", " &Pause it now ", "&Stop", "&<<", "&>>", "|<", ">|", "&Open list",
       15 + 5 + 3 + 3 + 2 + 2 + 11, "[           ]"},
      {" &Играть ", " &Пауза ", " &Стоп ", " << ", " >> ", " |< ", " >| ", "&Список",
       9 + 7 + 16 + 11, "[        ]"},
  };
  for (const auto& c : cases) {
    auto texts = PluginFixtureMessages();
    texts[MsgPlay] = c.Play;
    texts[MsgPause] = c.Pause;
    texts[MsgStop] = c.Stop;
    texts[MsgRewnd] = c.Rewnd;
    texts[MsgFForw] = c.FForw;
    texts[MsgPrev] = c.Prev;
    texts[MsgNext] = c.Next;
    texts[MsgOpenPlaylist] = c.Playlist;
    Host.SetMessages(texts);
    Host.ClearCalls();
    RunWindow({});
    const auto calls = Host.DialogCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].X2, c.Width) << c.Play << c.Pause;
    const auto& items = calls[0].Items;
    EXPECT_EQ(items[0].X2, c.Width - 4);
    // The transport buttons sit one after the other, Play/Pause taking its longer text.
    const int playWidth = std::max(TextLength(c.Play), TextLength(c.Pause));
    EXPECT_EQ(items[idStop].X1, 6 + playWidth);
    EXPECT_EQ(items[idNext].X1, items[idPrev].X1 + TextLength(c.Prev));
    // Both bracketed labels end at W - 6.
    EXPECT_EQ(std::string(items[16].Data), c.PlaylistLabel);
    // An empty text still gets the four-character label that a one-character text gets, so its
    // right edge is not checked.
    if (TextLength(c.Playlist) > 0) {
      EXPECT_EQ(items[16].X1 + TextLength(items[16].Data) - 1, c.Width - 6);
    }
    // The label around the two small buttons has 7 characters from W - 12, so it ends at W - 6
    // whatever the texts are.
    EXPECT_EQ(items[3].X1 + TextLength(items[3].Data) - 1, c.Width - 6);
  }
}

TEST_F(PlayerDialogLayout, PlaylistButtonDisabledFromEditorAndViewer) {
  for (const int openFrom : {OPEN_PLUGINSMENU, OPEN_EDITOR, OPEN_VIEWER, OPEN_COMMANDLINE}) {
    Host.ClearCalls();
    RunWindow({}, openFrom);
    const auto calls = Host.DialogCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Item 17 is idPlaylist.
    const bool disabled = (calls[0].Items[17].Flags & DIF_DISABLE) != 0;
    EXPECT_EQ(disabled, openFrom == OPEN_EDITOR || openFrom == OPEN_VIEWER) << openFrom;
  }
}

TEST_F(PlayerDialogLayout, LongTitleCutAtACharacter) {
  GetMsgLongTitle.reset(new char[700]);
  std::string title;
  while (title.size() < 600) title += "ж";
  // The + 1 copies the closing NUL too: 300 characters of two bytes make 600 bytes, and 601 fit
  // the 700 allocated.
  std::copy(title.c_str(), title.c_str() + title.size() + 1, GetMsgLongTitle.get());
  RunWindow({});
  const std::string box = Host.DialogCalls().at(0).Items[0].Data;
  EXPECT_EQ(box, title.substr(0, 510));  // 255 characters of two bytes fill 510 of 511
  // From here the pointer is null, and the window must still open, with an empty title.
  GetMsgLongTitle.reset();
  Host.ClearCalls();
  RunWindow({});
  EXPECT_EQ(std::string(Host.DialogCalls().at(0).Items[0].Data), "");
}

TEST_F(PlayerDialogLayout, ResultTellsThePluginsMenuWhatToOpen) {
  // Closed by the Playlist button: the panel opens; by Esc: nothing.
  Host.PushMenuChoice(0);
  {
    // RunWindow is not used here because DoPluginsMenu opens the window itself; the FakeDialog
    // only has to exist while it does.
    FakeDialog dialog(Host, [](FakeDialog& Dialog) {
      EXPECT_EQ(Dialog.Deliver(DN_BTNCLICK, idPlaylist), 0);
      EXPECT_TRUE(Dialog.Close(idPlaylist));
    });
    EXPECT_EQ(DoPluginsMenu(OPEN_PLUGINSMENU), PLUGIN_HANDLE);
  }
  Host.PushMenuChoice(0);
  {
    FakeDialog dialog(Host, [](FakeDialog& Dialog) { EXPECT_TRUE(Dialog.Close(-1)); });
    EXPECT_EQ(DoPluginsMenu(OPEN_PLUGINSMENU), INVALID_HANDLE_VALUE32);
  }
  // Two enter and leave pairs show that the window opened both times, so the invalid handle came
  // from closing it and not from a menu that opened nothing.
  EXPECT_EQ(TraceCallsOf({"DoPlayerDialog"}),
            (std::vector<std::string>{"+DoPlayerDialog", "-DoPlayerDialog", "+DoPlayerDialog",
                                      "-DoPlayerDialog"}));
}

}  // namespace
