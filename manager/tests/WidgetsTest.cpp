// WidgetsTest.cpp: menus, message boxes, window types and boxes from background threads,
// driven through the services with scripted keys on a headless console.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "FarColor.h"
#include "FarKeys.h"
#include "UiFixture.h"
#include "testsupport/Wait.h"
#include "screen/Glyphs.h"
#include "ui/Palette.h"
#include "ui/Services.h"

namespace lv::test {
namespace {

using lirovanto::testsupport::eventually;

// A full-screen window standing for the panels: counts the keys it gets.
class MainWindow : public Window {
 public:
  MainWindow() : Window(WTYPE_PANELS, Placement::FullScreen) { setAcceptsPluginText(true); }
  void onDraw() override {
    fill(rect(), U' ', 0x1B);
    text(0, 0, "main window", 0x1B);
  }
  bool onKey(int key) override {
    if (key == KEY_F10) close(0);
    keys.fetch_add(1);
    return true;
  }
  std::atomic<int> keys{0};
};

TFarMenuItemEx menuItem(const char* text, uint32_t flags) {
  TFarMenuItemEx it{};
  it.Flags = flags;
  std::strncpy(it.Text, text, sizeof it.Text - 1);
  return it;
}

using Widgets = HeadlessUi;

TEST_F(Widgets, MenuChoosesSkippingSeparatorsAndDisabledItems) {
  TFarMenuItemEx items[] = {menuItem("Player", MIF_SELECTED), menuItem("Playlist", MIF_DISABLE),
                            menuItem("", MIF_SEPARATOR), menuItem("Configuration", 0)};
  struct Case {
    std::vector<int> keys;
    int result;
  } cases[] = {
      {{KEY_ENTER}, 0},
      {{KEY_DOWN, KEY_ENTER}, 3},  // disabled item and separator are skipped
      {{KEY_ESC}, -1},
      {{'c'}, 3},  // automatic hot key: first free letter
      {{'p'}, 0},  // 'p' is Player's; Playlist is disabled
      {{KEY_END, KEY_UP, KEY_ENTER}, 0},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) con_->pushKey(k);
    int rc = UiMenu(0, -1, -1, 0, FMENU_AUTOHIGHLIGHT | FMENU_USEEXT, "Lirovanto", "",
                    "MainSelection", nullptr, nullptr, items, 4);
    EXPECT_EQ(rc, c.result);
  }
}

TEST_F(Widgets, MenuShowsItsItemsAndReportsTheWindowType) {
  TFarMenuItemEx items[] = {menuItem("First", 0), menuItem("Second", MIF_SELECTED)};
  auto f = async([&] {
    return UiMenu(0, -1, -1, 0, FMENU_USEEXT, "Title", "", "", nullptr, nullptr, items, 2);
  });
  ASSERT_TRUE(con_->waitForText("Second"));
  EXPECT_TRUE(con_->contains(" Title "));
  TWindowInfo info{};
  info.Pos = -1;
  uiWindowInfo(&info);
  EXPECT_EQ(info.WndType, WTYPE_VMENU);
  int row = con_->findRow("Second");
  int col = static_cast<int>(con_->row(row).find("Second"));  // ASCII before it: bytes = cells
  EXPECT_EQ(con_->attr(col, row), paletteColor(COL_MENUSELECTEDTEXT));
  con_->click(col, con_->findRow("First"));
  EXPECT_EQ(get(f), 0);
  info.Pos = -1;
  uiWindowInfo(&info);
  EXPECT_EQ(info.WndType, WTYPE_PANELS);
}

TEST_F(Widgets, MenuBreakKeysReportTheirIndex) {
  TFarMenuItemEx items[] = {menuItem("A", 0), menuItem("B", 0)};
  int32_t breakKeys[] = {KEY_DEL, KEY_F4, 0};
  int32_t code = 7;
  con_->pushKeys({KEY_DOWN, KEY_F4});
  EXPECT_EQ(UiMenu(0, -1, -1, 0, FMENU_USEEXT, "", "", "", breakKeys, &code, items, 2), 1);
  EXPECT_EQ(code, 1);
}

TEST_F(Widgets, MessageBoxAllInOneWarningWithOkButton) {
  const char* text = "Lirovanto\nCan't move files \x01 here";
  auto f = async([&] {
    return UiMessage(0, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK, "PanelCantMove",
                     reinterpret_cast<const char* const*>(text), 0, 0);
  });
  ASSERT_TRUE(con_->waitForText("Can't move files ☺ here"));
  int row = con_->findRow("[ OK ]");
  ASSERT_GE(row, 0);
  EXPECT_TRUE(con_->contains(" Lirovanto "));
  int col = static_cast<int>(con_->row(row - 1).find("Can't"));
  EXPECT_EQ(con_->attr(col, row - 1), paletteColor(COL_WARNDIALOGTEXT));
  TWindowInfo info{};
  info.Pos = -1;
  uiWindowInfo(&info);
  EXPECT_EQ(info.WndType, WTYPE_DIALOG);
  con_->pushKey(KEY_ENTER);
  EXPECT_EQ(get(f), 0);
}

// Keys typed while the program was busy (F10, Enter during a wait for a locked file) are not
// the answer to the box that opens afterwards: the box waits for a key typed while it shows,
// and the earlier keys stay for the window below.
TEST_F(Widgets, AMessageBoxIsNotAnsweredByKeysTypedBeforeItShowed) {
  con_->pushKeys({KEY_F10, KEY_ENTER});
  ASSERT_TRUE(eventually([&] { return ui_->queuedInput() == 2; }));
  const char* text = "Playlist\nThe playlist could not be saved.\nRetry\nCancel";
  auto f = async([&] {
    return UiMessage(0, FMSG_WARNING | FMSG_ALLINONE, "",
                     reinterpret_cast<const char* const*>(text), 0, 2);
  });
  ASSERT_TRUE(con_->waitForText("could not be saved"));
  con_->pushKeys({KEY_TAB, KEY_ENTER});
  EXPECT_EQ(get(f), 1);  // the second button, chosen while the box showed
  EXPECT_EQ(ui_->queuedInput(), 2u);
  EXPECT_TRUE(ui_->takeKey(KEY_F10));
  EXPECT_TRUE(ui_->takeKey(KEY_ENTER));
}

TEST_F(Widgets, MessageBoxToleratesNullLinesAndCutsLongOnes) {
  std::string longLine = "PP1|/" + std::string(500, 'x');
  const char* items[] = {"", nullptr, longLine.c_str(), "Retry", "Cancel"};
  auto f = async([&] { return UiMessage(0, FMSG_WARNING, "", items, 5, 2); });
  ASSERT_TRUE(con_->waitForText("[ Cancel ]"));
  for (int y = 0; y < 25; ++y) EXPECT_LE(textWidth(con_->row(y)), 80);
  con_->pushKeys({KEY_TAB, KEY_ENTER});
  EXPECT_EQ(get(f), 1);  // the second button
}

// On a narrow screen a long reason wraps at its spaces and is read whole.
class NarrowWidgets : public HeadlessUi {
 protected:
  void SetUp() override { start(40, 15); }
};

TEST_F(NarrowWidgets, MessageBoxWrapsLongLinesInsteadOfCuttingThem) {
  const char* items[] = {"Playlist", "The stored playlist could not be read:",
                         "the database is locked by another writer; gave up starting a write",
                         "/music/"
                         "averyveryveryverylongfoldernamewithoutspaces/x.ogg"};
  auto f = async([&] { return UiMessage(0, FMSG_WARNING | FMSG_MB_OK, "", items, 4, 0); });
  ASSERT_TRUE(con_->waitForText("[ OK ]"));
  std::string words;
  for (int y = 0; y < 15; ++y) {
    std::string row = con_->row(y);
    EXPECT_LE(textWidth(row), 40);
    for (char c : row)
      if (c != ' ' && static_cast<unsigned char>(c) < 0x80) words += c;
  }
  EXPECT_NE(words.find("databaseislockedbyanotherwriter;gaveupstartingawrite"), std::string::npos)
      << con_->text();
  EXPECT_NE(words.find("averyveryveryverylongfoldernamewithoutspaces/x.ogg"), std::string::npos)
      << con_->text();
  EXPECT_TRUE(con_->contains("another writer; gave up")) << con_->text();  // broken at a space
  con_->pushKey(KEY_ENTER);
  EXPECT_EQ(get(f), 0);
}

TEST_F(Widgets, BackgroundBoxIsAnsweredWhileTheMainLoopRuns) {
  MainWindow main;
  std::atomic<int> boxResult{99};
  std::thread monitor([&] {
    con_->waitForText("main window");
    const char* lines[] = {"Lirovanto", "FMOD error! (23) [PP2]", "File not found"};
    boxResult = UiMessage(0, FMSG_WARNING | FMSG_MB_OK, "PanelCantMove", lines, 3, 0);
    // after the box: the main window gets keys again
    con_->pushKeys({'x', KEY_F10});
  });
  std::thread script([&] {
    ASSERT_TRUE(con_->waitForText("File not found"));
    con_->pushKey(KEY_ENTER);
  });
  EXPECT_EQ(ui_->run(main), 0);
  monitor.join();
  script.join();
  EXPECT_EQ(boxResult, 0);
  EXPECT_EQ(main.keys, 2);  // 'x' and F10; the Enter went to the box
}

TEST_F(Widgets, BackgroundBoxIsAnsweredWhileTheMainThreadIsBlocked) {
  // The main thread waits for the monitor thread (as in ExitFAR) while that thread is in a box.
  std::atomic<int> boxResult{99};
  std::thread monitor([&] {
    const char* lines[] = {"", "PD1", "playback stopped"};
    boxResult = UiMessage(0, FMSG_MB_OK, "", lines, 3, 0);
  });
  ASSERT_TRUE(con_->waitForText("playback stopped"));
  con_->pushKey(KEY_ESC);
  monitor.join();
  EXPECT_EQ(boxResult, -1);
}

TEST_F(Widgets, BoxesOfThreeThreadsStackAndAllClose) {
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&, i] {
      std::string line = "box number " + std::to_string(i);
      const char* lines[] = {"t", line.c_str()};
      UiMessage(0, FMSG_MB_OK, "", lines, 2, 0);
      ++done;
    });
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(
        con_->waitUntil([&] { return ui_->windowTypes().size() == static_cast<size_t>(3 - i); }));
    con_->pushKey(KEY_ENTER);
    ASSERT_TRUE(con_->waitUntil([&] { return done == i + 1; }));
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(ui_->windowTypes().empty());
}

TEST_F(Widgets, TextClipsAndShowsGlyphsAndReachesTheScreenWithoutAFlush) {
  MainWindow main;
  auto loop = async([&] { return ui_->run(main); });
  ASSERT_TRUE(con_->waitForText("main window"));
  std::thread t([&] {
    UiText(-3, 2, 0x1E, "abcdef");
    UiText(78, 3, 0x1E, "xyz");
    UiText(0, 99, 0x1E, "nowhere");
    UiText(0, 4, 0x1E, "\x07\x01\x02");
  });
  t.join();
  ASSERT_TRUE(con_->waitForText("☺"));
  EXPECT_EQ(con_->row(2).substr(0, 3), "def");
  EXPECT_EQ(con_->row(3).substr(78), "xy");
  EXPECT_EQ(con_->row(4).substr(0, 9), "•☺☻");
  EXPECT_EQ(con_->attr(0, 2), 0x1E);
  con_->pushKey(KEY_F10);
  EXPECT_EQ(get(loop), 0);
}

TEST_F(Widgets, OpenWindowsSurviveAResizeStormDownToNothing) {
  TFarMenuItemEx items[] = {menuItem("One", 0), menuItem("Two", 0)};
  auto menu = async([&] {
    return UiMenu(0, -1, -1, 0, FMENU_USEEXT, "Menu", "", "", nullptr, nullptr, items, 2);
  });
  ASSERT_TRUE(con_->waitForText("Two"));
  auto box = async([&] {
    const char* lines[] = {"Box", "still here"};
    return UiMessage(0, FMSG_MB_OK, "", lines, 2, 0);
  });
  ASSERT_TRUE(con_->waitForText("still here"));
  for (Size s : {Size{1, 1}, Size{0, 0}, Size{20, 6}, Size{3, 2}, Size{200, 60}, Size{80, 25}})
    con_->resize(s.width, s.height);
  ASSERT_TRUE(con_->waitUntil([this] { return ui_->size() == Size{80, 25}; }));
  ASSERT_TRUE(con_->waitForText("still here"));  // re-centred and redrawn
  con_->pushKey(KEY_ENTER);
  EXPECT_EQ(get(box), 0);
  con_->pushKey(KEY_ENTER);
  EXPECT_EQ(get(menu), 0);
}

// A box without buttons returns at once and opens no window; the next one takes its place, and
// it goes when a window opens or when the thread that showed it runs its loop again.
TEST_F(Widgets, ABoxWithoutButtonsStaysUntilItsThreadIsBackInItsLoop) {
  const auto box = [](const char* text) {
    return UiMessage(0, FMSG_ALLINONE | FMSG_LEFTALIGN, "",
                     reinterpret_cast<const char* const*>(text), 0, 0);
  };
  MainWindow main;
  auto loop = async([&] { return ui_->run(main); });
  ASSERT_TRUE(con_->waitForText("main window"));
  // Shown by the main window's thread while it is busy, as a plugin call would.
  std::promise<void> goOn;
  ui_->post(main, [&] {
    EXPECT_EQ(box("Adding\nRead 2 of 9\n/music/a"), 0);
    EXPECT_EQ(box("Adding a longer title\nRead 3 of 9\n/music/b"), 0);
    goOn.get_future().wait();
  });
  ASSERT_TRUE(con_->waitForText("Read 3 of 9"));
  EXPECT_TRUE(con_->contains(" Adding a longer title "));
  EXPECT_FALSE(con_->contains("Read 2 of 9"));
  EXPECT_EQ(ui_->windowTypes(), std::vector<int>{WTYPE_PANELS});
  goOn.set_value();
  EXPECT_TRUE(con_->waitUntil([&] { return !con_->contains("Adding"); }));

  // A box of another thread goes when a window opens.
  std::thread([&] { box("Busy elsewhere\nstill going"); }).join();
  ASSERT_TRUE(con_->waitForText("still going"));
  const char* lines[] = {"", "a window"};
  auto message = async([&] { return UiMessage(0, FMSG_MB_OK, "", lines, 2, 0); });
  ASSERT_TRUE(con_->waitForText("a window"));
  EXPECT_FALSE(con_->contains("still going"));
  con_->pushKey(KEY_ENTER);
  EXPECT_EQ(get(message), 0);
  con_->pushKey(KEY_F10);
  EXPECT_EQ(get(loop), 0);
}

// While a thread is busy in place of its loop, an Esc typed meanwhile is taken once; the keys
// around it stay for the window that opens next.
TEST_F(Widgets, AnEscapeWaitingForABusyThreadIsTakenOnce) {
  EXPECT_EQ(uiTakeEscape(), 0);
  con_->pushKeys({'a', KEY_ESC, 'b'});
  EXPECT_TRUE(con_->waitUntil([] { return uiTakeEscape() == 1; }));
  EXPECT_EQ(uiTakeEscape(), 0);
  MainWindow main;
  auto loop = async([&] { return ui_->run(main); });
  EXPECT_TRUE(con_->waitUntil([&] { return main.keys == 2; }));
  con_->pushKey(KEY_F10);
  EXPECT_EQ(get(loop), 0);
}

TEST_F(Widgets, AdvControlAnswers) {
  EXPECT_EQ(uiColor(COL_PANELTEXT), 0x1B);
  EXPECT_EQ(uiColor(COL_DIALOGTEXT), 0x70);
  EXPECT_EQ(uiColor(-1), 0x07);
  uiSetKeyBarShown(true);
  EXPECT_EQ(uiInterfaceSettings() & FIS_SHOWKEYBAR, FIS_SHOWKEYBAR);
  uiSetKeyBarShown(false);
  EXPECT_EQ(uiInterfaceSettings() & FIS_SHOWKEYBAR, 0u);
  COORD size{};
  EXPECT_EQ(uiConsoleSize(&size), 1);
  EXPECT_EQ(size.X, 80);
  EXPECT_EQ(size.Y, 25);
  con_->resize(30, 7);
  ASSERT_TRUE(con_->waitUntil([&] { return ui_->size() == Size{30, 7}; }));
  uiConsoleSize(&size);
  EXPECT_EQ(size.X, 30);
}

}  // namespace
}  // namespace lv::test
