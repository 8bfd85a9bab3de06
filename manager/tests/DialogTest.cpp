// DialogTest.cpp: the dialog engine through DialogEx, SendDlgMessage and DefDlgProc, with a
// test dialog laid out like the player window (60 x 13, user controls, buttons without
// brackets on the border rows).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "FarColor.h"
#include "FarKeys.h"
#include "UiFixture.h"
#include "testsupport/ScratchFolder.h"
#include "ui/Dialog.h"
#include "ui/HotKey.h"
#include "ui/Services.h"
#include "ui/TextFile.h"

namespace lv::test {
namespace {

constexpr int W = 60, H = 13;
enum {
  idBox = 0,
  idSep1 = 1,
  idSep2 = 2,
  idLabel = 3,
  idAbout = 4,
  idHelp = 5,
  idTitle = 6,
  idTime1 = 7,
  idTime2 = 8,
  idProgress = 9,
  idPlay = 10,
  idStop = 11,
  idPlaylist = 17
};

struct Call {
  int32_t msg, p1;
  intptr_t p2;
  std::thread::id thread;
  int16_t mouseX = -99, mouseY = -99;
};

// What the test procedure saw and how it answers. g.mutex guards calls and closed.
struct Recorder {
  std::mutex mutex;
  std::vector<Call> calls;
  bool closed = false;   // DN_CLOSE was accepted
  int afterClose = 0;    // messages that arrived after that
  int refuseCloses = 0;  // DN_CLOSE answers 0 this many times
  std::thread early;     // started on the first message, like a refresh thread
  std::atomic<int> earlyResults{0};
  std::atomic<bool> showAboutBox{false};

  std::vector<Call> snapshot() {
    std::lock_guard lock(mutex);
    return calls;
  }
  int count(int32_t msg) {
    int n = 0;
    for (const Call& c : snapshot()) n += c.msg == msg;
    return n;
  }
} g;

intptr_t testProc(HANDLE32 h, int32_t msg, int32_t p1, intptr_t p2) {
  {
    std::lock_guard lock(g.mutex);
    if (g.closed) ++g.afterClose;
    Call c{msg, p1, p2, std::this_thread::get_id()};
    if (msg == DN_MOUSECLICK) {
      const auto* rec = reinterpret_cast<const MOUSE_EVENT_RECORD*>(p2);
      c.mouseX = rec->dwMousePosition.X;
      c.mouseY = rec->dwMousePosition.Y;
    }
    g.calls.push_back(c);
  }
  switch (msg) {
    case DN_INITDIALOG:
      g.early = std::thread([h] {
        SMALL_RECT r{};
        TFarDialogItem item{};
        g.earlyResults +=
            UiSendDlgMessage(h, DM_GETDLGRECT, 0, reinterpret_cast<intptr_t>(&r)) == 1;
        g.earlyResults += r.Right - r.Left + 1 == W;
        g.earlyResults +=
            UiSendDlgMessage(h, DM_GETDLGITEM, idPlay, reinterpret_cast<intptr_t>(&item)) == 1;
        g.earlyResults += std::strcmp(item.Data, "&Play") == 0;
        UiSendDlgMessage(h, DM_SHOWITEM, idTime1, 1);
      });
      return 0;
    case DN_DRAWDLGITEM:
      if (p1 == idTime1) {
        SMALL_RECT r{};
        UiSendDlgMessage(h, DM_GETDLGRECT, 0, reinterpret_cast<intptr_t>(&r));
        UiText(r.Left + 6, r.Top + 4, 0x7E, "12:34");
      }
      return UiDefDlgProc(h, msg, p1, p2);
    case DN_BTNCLICK:
      if (p1 == idAbout && g.showAboutBox) {
        const char* text = "About\nA test dialog";
        UiMessage(0, FMSG_MB_OK | FMSG_ALLINONE, "About",
                  reinterpret_cast<const char* const*>(text), 0, 0);
      }
      return 0;
    case DN_KEY:
      if (p2 == KEY_ADD || p2 == KEY_SUBTRACT) return 0;
      return UiDefDlgProc(h, msg, p1, p2);
    case DN_MOUSECLICK: return 0;
    case DN_CLOSE: {
      bool refuse = false;
      {
        std::lock_guard lock(g.mutex);
        if (g.refuseCloses > 0) {
          --g.refuseCloses;
          refuse = true;
        }
      }
      if (refuse) return 0;
      intptr_t r = UiDefDlgProc(h, msg, p1, p2);
      std::lock_guard lock(g.mutex);
      g.closed = r != 0;
      return r;
    }
    default: return UiDefDlgProc(h, msg, p1, p2);
  }
}

std::vector<TFarDialogItem> playerItems(uint32_t playlistFlags = 0) {
  std::vector<TFarDialogItem> it;
  it.push_back(makeItem(DI_DOUBLEBOX, 3, 1, W - 4, H - 2, "Player & Co", DIF_SHOWAMPERSAND));
  it.push_back(makeItem(DI_TEXT, 3, 3, 0, 0, "", DIF_SEPARATOR));
  it.push_back(makeItem(DI_TEXT, 3, H - 4, 0, 0, "", DIF_SEPARATOR));
  it.push_back(makeItem(DI_TEXT, W - 12, 1, 0, 0, "[     ]"));
  it.push_back(makeItem(DI_BUTTON, W - 10, 1, 0, 0, "&A", DIF_NOBRACKETS | DIF_BTNNOCLOSE));
  it.push_back(makeItem(DI_BUTTON, W - 8, 1, 0, 0, "&?", DIF_NOBRACKETS | DIF_BTNNOCLOSE));
  it.push_back(makeItem(DI_TEXT, 6, 2, 0, 2, "", DIF_NOFOCUS | DIF_SETCOLOR | 0x79));
  it.push_back(makeItem(DI_USERCONTROL, 6, 4, 25, 6, "", DIF_NOFOCUS));
  it.push_back(makeItem(DI_USERCONTROL, W - 34, 4, W - 18, 6, "", DIF_NOFOCUS));
  it.push_back(makeItem(DI_USERCONTROL, 6, H - 5, W - 18, H - 5, "", DIF_NOFOCUS));
  const char* buttons[] = {"&Play", "&Stop", "Re&wind", "&Forward", "Pre&v", "&Next"};
  int x = 6;
  for (const char* b : buttons) {
    it.push_back(makeItem(DI_BUTTON, x, H - 3, 0, 0, b, DIF_NOBRACKETS | DIF_BTNNOCLOSE));
    x += static_cast<int>(std::strlen(b)) + 1;
  }
  it[idPlay].Focus = 1;
  it[idPlay].Param.Selected = 1;
  it.push_back(makeItem(DI_TEXT, W - 16, H - 2, 0, 0, "[          ]"));
  it.push_back(
      makeItem(DI_BUTTON, W - 14, H - 2, 0, 0, "Play&list", DIF_NOBRACKETS | playlistFlags));
  return it;
}

class Dialogs : public HeadlessUi {
 protected:
  void SetUp() override {
    HeadlessUi::SetUp();
    std::lock_guard lock(g.mutex);
    g.calls.clear();
    g.closed = false;
    g.afterClose = 0;
    g.refuseCloses = 0;
    g.earlyResults = 0;
    g.showAboutBox = false;
  }
  void TearDown() override {
    if (g.early.joinable()) g.early.join();
    HeadlessUi::TearDown();
  }
  Modal<int> open(std::vector<TFarDialogItem> items) {
    items_ = std::move(items);
    return async([this] {
      return UiDialogEx(0, -1, -1, W, H, "PlayerWindow", items_.data(),
                        static_cast<int32_t>(items_.size()), 0, 0, testProc, 0);
    });
  }
  HANDLE32 handle() {
    for (const Call& c : g.snapshot()) (void)c;
    return handle_;
  }
  // The dialog's top-left corner on the 80 x 25 console.
  static constexpr int X0 = (80 - W) / 2, Y0 = (25 - H) / 2;
  std::vector<TFarDialogItem> items_;
  HANDLE32 handle_ = 0;
};

TEST_F(Dialogs, PlayerLikeDialogDrawsAndFollowsTheProtocol) {
  auto f = open(playerItems());
  ASSERT_TRUE(con_->waitUntil(
      [this] { return con_->contains("12:34") && con_->contains("[ Playlist ]"); }));
  ASSERT_TRUE(con_->waitUntil([] { return g.earlyResults == 4; }));
  std::vector<Call> calls = g.snapshot();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().msg, DN_INITDIALOG);
  EXPECT_EQ(calls.front().p1, idPlay);  // the focus starts on Play

  // The user control is drawn by the procedure with Text at the rectangle DM_GETDLGRECT gave.
  EXPECT_EQ(con_->cells(X0 + 6, Y0 + 4, 5), "12:34");
  EXPECT_EQ(con_->attr(X0 + 6, Y0 + 4), 0x7E);
  // Box title with a literal '&', separators across the box, buttons without brackets.
  EXPECT_NE(con_->row(Y0 + 1).find(" Player & Co "), std::string::npos);
  EXPECT_EQ(con_->ch(X0 + 3, Y0 + 3), U'╟');
  EXPECT_EQ(con_->ch(X0 + W - 4, Y0 + 3), U'╢');
  EXPECT_EQ(con_->cells(X0 + 6, Y0 + H - 3, 10), "Play  Stop");
  EXPECT_EQ(con_->ch(X0 + W - 12, Y0 + 1), U'[');  // the label on the top border
  EXPECT_EQ(con_->ch(X0 + W - 10, Y0 + 1), U'A');  // the About button over it
  EXPECT_EQ(con_->cells(X0 + W - 16, Y0 + H - 2, 12), "[ Playlist ]");
  TWindowInfo info{};
  info.Pos = -1;
  uiWindowInfo(&info);
  EXPECT_EQ(info.WndType, WTYPE_DIALOG);

  // Keys: '+' and keypad '-' reach the procedure whatever has the focus; Enter presses Play,
  // which does not close.
  con_->pushKeys({'+', KEY_SUBTRACT, KEY_ENTER});
  ASSERT_TRUE(con_->waitUntil([] { return g.count(DN_BTNCLICK) == 1; }));
  calls = g.snapshot();
  std::vector<intptr_t> keys;
  for (const Call& c : calls)
    if (c.msg == DN_KEY) keys.push_back(c.p2);
  EXPECT_EQ(keys, (std::vector<intptr_t>{KEY_ADD, KEY_SUBTRACT, KEY_ENTER}));

  // A click at column 5 of the progress bar arrives relative to the item.
  con_->click(X0 + 6 + 5, Y0 + H - 5);
  ASSERT_TRUE(con_->waitUntil([] { return g.count(DN_MOUSECLICK) == 1; }));
  for (const Call& c : g.snapshot()) {
    if (c.msg == DN_MOUSECLICK) {
      EXPECT_EQ(c.p1, idProgress);
      EXPECT_EQ(c.mouseX, 5);
      EXPECT_EQ(c.mouseY, 0);
    }
  }

  // The Playlist button on the bottom border: its procedure answer 0 still closes.
  con_->click(X0 + W - 14, Y0 + H - 2);
  EXPECT_EQ(get(f), idPlaylist);
  g.early.join();
  calls = g.snapshot();
  EXPECT_EQ(calls[calls.size() - 2].msg, DN_BTNCLICK);
  EXPECT_EQ(calls.back().msg, DN_CLOSE);
  EXPECT_EQ(calls.back().p1, idPlaylist);
  EXPECT_EQ(g.afterClose, 0);
  EXPECT_EQ(openDialogCount(), 0);
}

TEST_F(Dialogs, EscapeClosesWithMinusOneUnlessTheProcedureRefuses) {
  {
    std::lock_guard lock(g.mutex);
    g.refuseCloses = 1;
  }
  auto f = open(playerItems());
  ASSERT_TRUE(con_->waitForText("Playlist"));
  con_->pushKey(KEY_ESC);
  ASSERT_TRUE(con_->waitUntil([] { return g.count(DN_CLOSE) == 1; }));
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  con_->pushKey(KEY_ESC);
  EXPECT_EQ(get(f), -1);
}

// F10 closes an About box and then the dialog below it, as Esc does.
TEST_F(Dialogs, F10ClosesABoxAndThenTheDialog) {
  g.showAboutBox = true;
  auto f = open(playerItems());
  ASSERT_TRUE(con_->waitForText("Playlist"));
  con_->pushKey(KEY_ALT | 'A');
  ASSERT_TRUE(con_->waitForText("A test dialog"));
  con_->pushKey(KEY_F10);
  ASSERT_TRUE(con_->waitUntil([this] { return !con_->contains("A test dialog"); }));
  EXPECT_EQ(g.count(DN_CLOSE), 0);  // the box took the key, not the dialog
  con_->pushKey(KEY_F10);
  EXPECT_EQ(get(f), -1);
}

TEST_F(Dialogs, DisabledButtonNeitherClicksNorClosesUntilEnabled) {
  auto f = open(playerItems(DIF_DISABLE));
  ASSERT_TRUE(con_->waitForText("Playlist"));
  HANDLE32 h = 0;
  // The handle comes with every message; take it from the early thread's target.
  con_->pushKey(KEY_ALT | 'L');          // hot key of a disabled button
  con_->click(X0 + W - 14, Y0 + H - 2);  // click on it
  con_->pushKey(KEY_ALT | 'S');          // Stop: takes the focus and clicks
  ASSERT_TRUE(con_->waitUntil([] { return g.count(DN_BTNCLICK) == 1; }));
  for (const Call& c : g.snapshot()) {
    if (c.msg == DN_BTNCLICK) {
      EXPECT_EQ(c.p1, idStop);
    }
  }
  (void)h;
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  con_->pushKey(KEY_ESC);
  EXPECT_EQ(get(f), -1);
}

intptr_t enablingProc(HANDLE32 h, int32_t msg, int32_t p1, intptr_t p2) {
  if (msg == DN_BTNCLICK && p1 == idStop) {
    // Read-modify-write of the flags, as the player's refresh does.
    TFarDialogItem item{};
    UiSendDlgMessage(h, DM_GETDLGITEM, idPlaylist, reinterpret_cast<intptr_t>(&item));
    item.Flags &= ~DIF_DISABLE;
    UiSendDlgMessage(h, DM_SETDLGITEM, idPlaylist, reinterpret_cast<intptr_t>(&item));
    return 0;
  }
  return UiDefDlgProc(h, msg, p1, p2);
}

TEST_F(Dialogs, SetDlgItemEnablesAButtonAtRunTime) {
  std::vector<TFarDialogItem> items = playerItems(DIF_DISABLE);
  auto f = async([&] {
    return UiDialogEx(0, -1, -1, W, H, "", items.data(), static_cast<int32_t>(items.size()), 0, 0,
                      enablingProc, 0);
  });
  ASSERT_TRUE(con_->waitForText("Playlist"));
  con_->pushKeys({KEY_ALT | 'L', KEY_ALT | 'S', KEY_ALT | 'L'});
  EXPECT_EQ(get(f), idPlaylist);
}

TEST_F(Dialogs, AboutBoxNestsInsideTheProcedure) {
  g.showAboutBox = true;
  auto f = open(playerItems());
  ASSERT_TRUE(con_->waitForText("Playlist"));
  con_->click(X0 + W - 10, Y0 + 1);  // About, on the top border
  ASSERT_TRUE(con_->waitForText("A test dialog"));
  con_->pushKey(KEY_ENTER);  // answers the box, not the dialog
  ASSERT_TRUE(con_->waitUntil([this] { return !con_->contains("A test dialog"); }));
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  con_->pushKey(KEY_ESC);
  EXPECT_EQ(get(f), -1);
}

// Messages from another thread: the procedure runs on that thread; DM_SETTEXT copies the text
// during the call; DM_SHOWITEM draws now, with DN_DRAWDLGITEM on the caller's thread; a closed
// dialog answers 0 and calls nothing.
std::atomic<HANDLE32> gHandle{0};
intptr_t handleProc(HANDLE32 h, int32_t msg, int32_t p1, intptr_t p2) {
  if (msg == DN_INITDIALOG) gHandle = h;
  return testProc(h, msg, p1, p2);
}

TEST_F(Dialogs, MessagesFromAnotherThread) {
  gHandle = 0;
  std::vector<TFarDialogItem> items = playerItems();
  auto f = async([&] {
    return UiDialogEx(0, -1, -1, W, H, "", items.data(), static_cast<int32_t>(items.size()), 0, 0,
                      handleProc, 0);
  });
  ASSERT_TRUE(con_->waitForText("Playlist"));
  HANDLE32 h = gHandle;
  std::thread::id other;
  std::thread t([&] {
    other = std::this_thread::get_id();
    char* title = strdup("Now playing: a song\x01");
    TFarDialogItemData data{static_cast<int32_t>(std::strlen(title)), title};
    EXPECT_EQ(UiSendDlgMessage(h, DM_SETTEXT, idTitle, reinterpret_cast<intptr_t>(&data)), 20);
    std::memset(title, 'X', std::strlen(title));  // the engine kept its own copy
    free(title);
    EXPECT_EQ(UiSendDlgMessage(h, DM_USER + 1, 0, 42), 0);
    EXPECT_EQ(UiSendDlgMessage(h, DM_SHOWITEM, idTime2, 1), 1);
    SMALL_RECT pos{};
    UiSendDlgMessage(h, DM_GETITEMPOSITION, idProgress, reinterpret_cast<intptr_t>(&pos));
    EXPECT_EQ(pos.Right - pos.Left + 1, W - 23);
    EXPECT_EQ(UiSendDlgMessage(h, DM_SETTEXTPTR, idPlay, reinterpret_cast<intptr_t>("Pa&use")), 1);
  });
  t.join();
  ASSERT_TRUE(con_->waitForText("Now playing: a song☺"));
  ASSERT_TRUE(con_->waitForText("Pause"));
  int row = con_->findRow("Now playing");
  EXPECT_EQ(con_->attr(X0 + 6, row), 0x79);  // DIF_SETCOLOR
  bool userMessage = false, drawOnOther = false;
  for (const Call& c : g.snapshot()) {
    if (c.msg == DM_USER + 1 && c.p2 == 42 && c.thread == other) userMessage = true;
    if (c.msg == DN_DRAWDLGITEM && c.p1 == idTime2 && c.thread == other) drawOnOther = true;
  }
  EXPECT_TRUE(userMessage);
  EXPECT_TRUE(drawOnOther);
  con_->pushKey(KEY_ESC);
  EXPECT_EQ(get(f), -1);
  size_t before = g.snapshot().size();
  EXPECT_EQ(UiSendDlgMessage(h, DM_USER + 1, 0, 0), 0);
  EXPECT_EQ(UiSendDlgMessage(h, DM_GETDLGRECT, 0, 0), 0);
  EXPECT_EQ(g.snapshot().size(), before);
}

TEST_F(Dialogs, EveryNotificationArrivesAndDmCloseWorksFromAnotherThread) {
  gHandle = 0;
  std::vector<TFarDialogItem> items = playerItems();
  auto f = async([&] {
    return UiDialogEx(0, -1, -1, W, H, "", items.data(), static_cast<int32_t>(items.size()), 0, 0,
                      handleProc, 0);
  });
  ASSERT_TRUE(con_->waitForText("Playlist"));
  con_->pushKeys({KEY_TAB, KEY_ALT | 'S'});  // focus moves; a hot key
  con_->resize(70, 20);
  ASSERT_TRUE(con_->waitUntil([] { return g.count(DN_RESIZECONSOLE) == 1; }));
  ASSERT_TRUE(con_->waitUntil([] { return g.count(DN_HOTKEY) == 1; }));
  ASSERT_TRUE(con_->waitUntil([] { return g.count(DN_ENTERIDLE) > 0; }));  // about once a second
  for (int32_t msg : {DN_INITDIALOG, DN_CTLCOLORDIALOG, DN_DRAWDIALOG, DN_CTLCOLORDLGITEM,
                      DN_DRAWDLGITEM, DN_DRAWDIALOGDONE, DN_KEY, DN_KILLFOCUS, DN_GOTFOCUS,
                      DN_HOTKEY, DN_BTNCLICK, DN_RESIZECONSOLE})
    EXPECT_GT(g.count(msg), 0) << msg;
  HANDLE32 h = gHandle;
  std::thread t([h] {
    EXPECT_EQ(UiSendDlgMessage(h, DM_ENABLE, idStop, -1), 1);  // query: enabled
    EXPECT_EQ(UiSendDlgMessage(h, DM_ENABLE, idStop, 0), 1);   // disable; was enabled
    EXPECT_EQ(UiSendDlgMessage(h, DM_ENABLE, idStop, -1), 0);
    EXPECT_EQ(UiSendDlgMessage(h, DM_GETFOCUS, 0, 0), idStop + 1);  // the focus left Stop
    const int drawings = g.count(DN_DRAWDIALOG);
    EXPECT_EQ(UiSendDlgMessage(h, DM_REDRAW, 0, 0), 1);
    EXPECT_GT(g.count(DN_DRAWDIALOG), drawings);  // drawn before the call returns
    EXPECT_EQ(UiSendDlgMessage(h, DM_CLOSE, idTime2, 0), 1);
  });
  t.join();
  EXPECT_EQ(get(f), idTime2);
  EXPECT_EQ(g.afterClose, 0);
}

TEST_F(Dialogs, NarrowDialogWithOverlappingItemsIsClipped) {
  for (int width : {11, 5, 0}) {
    std::vector<TFarDialogItem> items = playerItems();
    for (auto& it : items)  // positions as the player computes them from a tiny width
      if (it.X1 > width) it.X1 -= 60 - width;
    con_->pushKey(KEY_ESC);
    EXPECT_EQ(UiDialogEx(0, -1, -1, width, H, "", items.data(), static_cast<int32_t>(items.size()),
                         0, 0, nullptr, 0),
              -1);
  }
}

TEST_F(Dialogs, HostDialogWithEditAndCheckbox) {
  std::vector<TFarDialogItem> items = {
      makeItem(DI_DOUBLEBOX, 3, 1, 36, 6, "Copy"), makeItem(DI_TEXT, 5, 2, 0, 0, "&To:"),
      makeItem(DI_EDIT, 5, 3, 34, 3, "/tmp/"),     makeItem(DI_CHECKBOX, 5, 4, 0, 0, "&Overwrite"),
      makeItem(DI_BUTTON, 10, 5, 0, 0, "&Copy"),   makeItem(DI_BUTTON, 20, 5, 0, 0, "Cancel"),
  };
  items[4].DefaultButton = 1;
  DialogOptions options;
  std::vector<TFarDialogItem> result;
  con_->pushText("music+");                            // typed into the edit field ('+' stays)
  con_->pushKeys({KEY_BS, KEY_ALT | 'O', KEY_ENTER});  // Alt+O ticks the box; Enter: default
  int rc = runDialog(-1, -1, 40, 8, items.data(), static_cast<int>(items.size()), nullptr, 0,
                     options, &result);
  EXPECT_EQ(rc, 4);
  ASSERT_EQ(result.size(), items.size());
  EXPECT_STREQ(result[2].Data, "/tmp/music");
  EXPECT_EQ(result[3].Param.Selected, 1);
}

// Buttons flagged DIF_CENTERGROUP stand side by side whatever their own X says, one column
// apart and centred in the dialog; a hidden one takes no room. Labels of any length show whole.
TEST_F(Dialogs, CenterGroupButtonsStandSideBySideCentred) {
  struct Case {
    const char* save;
    const char* cancel;
    std::string row;  // what the buttons' row shows inside the box
  };
  const Case cases[] = {
      {"&Save", "Cancel", "[ Save ] [ Cancel ]"},
      {"&Сохранить", "Отмена", "[ Сохранить ] [ Отмена ]"},
  };
  constexpr int width = 66;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<TFarDialogItem> items = {
        makeItem(DI_DOUBLEBOX, 3, 1, width - 4, 6, "Save as"),
        makeItem(DI_EDIT, 5, 3, width - 6, 3, "/tmp/playlist.m3u8"),
        makeItem(DI_BUTTON, 0, 5, 0, 5, c.save, DIF_CENTERGROUP),  // X2 = X1: no width
        makeItem(DI_BUTTON, 40, 5, 0, 0, "Hidden", DIF_CENTERGROUP | DIF_HIDDEN),
        makeItem(DI_BUTTON, 0, 5, 0, 0, c.cancel, DIF_CENTERGROUP),
    };
    auto shown = async([&] {
      return UiDialogEx(0, -1, -1, width, 8, "", items.data(), static_cast<int32_t>(items.size()),
                        0, 0, nullptr, 0);
    });
    ASSERT_TRUE(con_->waitForText(c.row)) << con_->text();
    const std::u32string row = decodeKeepingBytes(con_->row(con_->findRow(c.row)));
    const std::u32string buttons = decodeKeepingBytes(c.row);
    const size_t left = row.find(U'║'), at = row.find(buttons);
    ASSERT_NE(left, std::u32string::npos);
    const size_t dialogLeft = left - 3;  // the box starts 3 columns into the dialog
    EXPECT_EQ(at - dialogLeft, (width - buttons.size()) / 2) << con_->text();
    con_->pushKey(KEY_ESC);
    EXPECT_EQ(get(shown), -1);
  }
}

TEST_F(Dialogs, F1ShowsTheHelpTopicOfThePlugin) {
  const lirovanto::testsupport::ScratchFolder folder("ui");
  const std::string& dir = folder.path();
  std::ofstream(dir + "/Test.en.hlp") << "#help en\n@Contents\n$ Contents\nStart here.\n\n"
                                         "@PlayerWindow\n$ The player window\n"
                                         "Buttons play music. See [[Contents|the start]].\n";
  uiRegisterPlugin(5, dir + "/Test.so");
  std::vector<TFarDialogItem> items = playerItems();
  auto f = async([&] {
    return UiDialogEx(5, -1, -1, W, H, "PlayerWindow", items.data(),
                      static_cast<int32_t>(items.size()), 0, 0, testProc, 0);
  });
  ASSERT_TRUE(con_->waitForText("Playlist"));
  con_->pushKey(KEY_F1);
  ASSERT_TRUE(con_->waitForText("Buttons play music. See the start."));
  TWindowInfo info{};
  info.Pos = -1;
  uiWindowInfo(&info);
  EXPECT_EQ(info.WndType, WTYPE_HELP);
  con_->pushKeys({KEY_TAB, KEY_ENTER});  // follow the link
  ASSERT_TRUE(con_->waitForText("Start here."));
  con_->pushKeys({KEY_BS});
  ASSERT_TRUE(con_->waitForText("Buttons play music."));
  con_->pushKeys({KEY_ESC, KEY_ESC});
  EXPECT_EQ(get(f), -1);
  EXPECT_EQ(g.count(DN_HELP), 1);
  // ShowHelp with the module name opens the contents.
  auto h = async([&] { return UiShowHelp((dir + "/Test.so").c_str(), nullptr, FHELP_SELFHELP); });
  ASSERT_TRUE(con_->waitForText("Start here."));
  con_->pushKey(KEY_ESC);
  EXPECT_EQ(get(h), 1);
  EXPECT_EQ(UiShowHelp("/nonexistent/Other.so", nullptr, FHELP_SELFHELP), 0);
  std::remove((dir + "/Test.en.hlp").c_str());
  ::rmdir(dir.c_str());
}

// A hot key is pressed by its letter, in either case, or by the letter on the same key of the
// other keyboard layout; a plain key only where plain keys may press hot keys.
TEST(HotKeys, EitherKeyboardLayoutPressesTheLabelsKey) {
  struct Case {
    const char* label;
    int key;
    bool plainAllowed, pressed;
  };
  const Case cases[] = {
      {"&i", 'i', true, true},
      {"&i", 0x448, true, true},             // ш: the same key on the Russian layout
      {"&i", KEY_ALT | 0x428, false, true},  // Alt+Ш
      {"&?", '?', true, true},
      {"&?", '?', false, false},  // plain keys go to an edit field
      {"&i", 'o', true, false},
      {"&Играть", 0x418, true, true},  // И
      {"&Играть", 'b', true, true},    // b is и on the Russian layout
      {"&Играть", KEY_ALT | 'B', false, true},
      {"&Play", 0x437, true, true},   // з is p on the Latin layout
      {"&Play", 0x445, true, false},  // х is [, not p
      {"i", 'i', true, false},        // no marker, no hot key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " key " + std::to_string(c.key));
    EXPECT_EQ(matchesHotKey(c.key, parseHotLabel(c.label).hot, c.plainAllowed), c.pressed);
  }
}

}  // namespace
}  // namespace lv::test
