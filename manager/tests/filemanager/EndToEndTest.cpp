// EndToEndTest.cpp: the file manager with its test plugin on a headless console: opening
// plugin panels, keys offered to the plugin, PutFiles, DeleteFiles, panel geometry, background
// drawing, quitting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "HostFixture.h"
#include "app/Paths.h"
#include "FarKeys.h"
#include "screen/Glyphs.h"

namespace lv::test {
namespace {

using lirovanto::testsupport::readFile;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

using EndToEnd = HostFixture;

TEST_F(EndToEnd, StartsThePluginsAndQuitsInOrder) {
  start();
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_TRUE(logHas("SetStartupInfo msg0=Test plugin \"long\" title missing=\"\""));
  openFromDiskMenu(0);
  openFromDiskMenu(1);
  quit();
  std::vector<std::string> log = pluginLog();
  // Both panels close before ExitFAR, every item block was handed back, nothing after ExitFAR.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.back(), "ExitFAR");
  EXPECT_EQ(log[log.size() - 2], "ClosePlugin 1");
  EXPECT_EQ(logCount("ClosePlugin"), 2);
  EXPECT_EQ(logCount("ExitFAR"), 1);
  EXPECT_EQ(logCount("GetFindData ok"), logCount("FreeFindData n="));
  EXPECT_FALSE(logHas("UNKNOWN BLOCK"));
  EXPECT_FALSE(logHas("blocks outstanding"));
}

// The settings file follows the panels while the manager runs, so that a manager killed with
// SIGKILL starts again with the panels it showed.
TEST_F(EndToEnd, TheSettingsFileFollowsThePanelsWhileRunning) {
  settingsFile_ = folder_.path() + "/config/manager.conf";
  start();
  openFromDiskMenu(1);
  EXPECT_TRUE(eventually([&] {
    return readFile(settingsFile_).find("right_plugin = \"TestPlugin\"\n") != std::string::npos;
  })) << readFile(settingsFile_);
  console().pushKey(KEY_CTRL | KEY_PGUP);  // leaves the plugin panel
  EXPECT_TRUE(eventually([&] {
    return readFile(settingsFile_).find("right_plugin = \"\"\n") != std::string::npos;
  })) << readFile(settingsFile_);
}

// A key line whose name is not understood: the action keeps its default key, and a box at the
// start names the line once.
TEST_F(EndToEnd, AKeyNameNotUnderstoodIsNamedOnceAndTheDefaultStays) {
  settingsFile_ = folder_.path() + "/manager.conf";
  folder_.write("manager.conf", "# keys\nkey.TestPlugin.beep = \"Ctrl+Banana\"\n");
  start();
  HeadlessConsole& con = console();
  ASSERT_TRUE(con.waitForText("These lines of " + settingsFile_ + " were not used:")) << con.text();
  EXPECT_TRUE(con.contains("line 2: \"Ctrl+Banana\" is not a key name; TestPlugin.beep keeps"))
      << con.text();
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(con.waitUntil([&] { return !con.contains("were not used"); }));
  quit();
  EXPECT_NE(readFile(settingsFile_).find("# keys\nkey.TestPlugin.beep = \"Ctrl+Banana\"\n"),
            std::string::npos)
      << readFile(settingsFile_);
}

TEST_F(EndToEnd, PanelShowsColumnsInCompareOrder) {
  start();
  openFromDiskMenu(0);
  HeadlessConsole& con = console();
  ASSERT_TRUE(con.waitForText("Beta again"));
  // Name order comes from Compare (numbers descending); C0, Z and N columns with their titles.
  int title = con.findRow("Title");
  ASSERT_GE(title, 0);
  EXPECT_NE(con.row(title).find(" No"), std::string::npos);
  std::vector<int> rows = {con.findRow("Beta again"), con.findRow("Gamma"),
                           con.findRow("│Beta    "), con.findRow("Alpha")};
  for (int r : rows) EXPECT_GE(r, 0);
  EXPECT_LT(rows[0], rows[1]);
  EXPECT_LT(rows[1], rows[2]) << con.text();
  EXPECT_LT(rows[2], rows[3]);
  EXPECT_NE(con.row(rows[0]).find("  4 │Beta again"), std::string::npos);
  // The plugin's labels replace the host's, on the row of the last function key's modifiers.
  con.pushKey(KEY_HOME);
  EXPECT_TRUE(con.waitUntil([&] { return con.row(29).find("7Mine ") != std::string::npos; }));
  con.pushKey(KEY_CTRL | KEY_F10);
  EXPECT_TRUE(con.waitUntil([&] { return con.row(29).find("10Teste") != std::string::npos; }));
}

TEST_F(EndToEnd, OpensFromPluginsMenuAndCommandLine) {
  start();
  console().pushKeys({KEY_TAB, KEY_F11, KEY_ENTER});
  ASSERT_TRUE(waitLog("OpenPlugin from=1 item=0"));
  ASSERT_TRUE(console().waitForText("Test panel"));
  EXPECT_TRUE(
      eventually([&] { return shortInfo().Plugin == 1 && shortInfo().PanelRect.Left > 0; }));

  // A prefix matches at the start, in any letter case, and hands over what follows it.
  console().pushKey(KEY_CTRL | KEY_PGUP);
  ASSERT_TRUE(waitLog("ClosePlugin"));
  console().pushText("TestPlug:hello world");
  console().pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("OpenPlugin from=4 item=hello world"));
  // With the full command line flag the prefix stays.
  pluginCommand("fullcmdline");
  console().pushText("tp:again");
  console().pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("OpenPlugin from=4 item=tp:again"));
}

TEST_F(EndToEnd, ViewerAndEditorOfferThePluginsMenu) {
  folder_.write("notes.txt", "hello viewer\n");
  start();
  HeadlessConsole& con = console();
  con.pushKeys({KEY_HOME, KEY_DOWN, KEY_F3});
  ASSERT_TRUE(con.waitForText("hello viewer"));
  con.pushKeys({KEY_F11});
  ASSERT_TRUE(con.waitForText("Test plugin"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("OpenPlugin from=6 item=0"));
  con.pushKeys({KEY_ESC, KEY_F4});
  ASSERT_TRUE(eventually(
      [&] { return con.contains("hello viewer") && ui_->topWindowType() == WTYPE_EDITOR; }));
  con.pushKeys({KEY_F11});
  ASSERT_TRUE(con.waitForText("Test plugin"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("OpenPlugin from=5 item=0"));
  con.pushKey(KEY_ESC);
  EXPECT_TRUE(eventually([&] { return ui_->topWindowType() == WTYPE_PANELS; }));
  EXPECT_FALSE(logHas("ClosePlugin"));  // -1 from the viewer and the editor opens nothing
}

// F3 and F4 on a plugin's item say why nothing opens, and F10 closes that box.
TEST_F(EndToEnd, ViewAndEditOnAPluginPanelSayWhyNot) {
  start();
  openFromDiskMenu(0);
  HeadlessConsole& con = console();
  ASSERT_TRUE(con.waitForText("Beta again"));
  for (int key : {KEY_F3, KEY_F4}) {
    con.pushKey(key);
    ASSERT_TRUE(con.waitForText("does not say where its files are.")) << con.text();
    EXPECT_TRUE(con.contains(key == KEY_F3 ? " View " : " Edit "));
    con.pushKey(KEY_F10);
    ASSERT_TRUE(con.waitUntil([&] { return !con.contains("where its files are"); }));
  }
  EXPECT_EQ(ui_->topWindowType(), WTYPE_PANELS);
}

TEST_F(EndToEnd, OtherCommandsRunInTheShellInThePanelFolder) {
  start();
  console().pushText("echo made > shell-out.txt");
  console().pushKey(KEY_ENTER);
  EXPECT_TRUE(eventually([&] { return exists(folder_.path() + "/shell-out.txt"); }));
  EXPECT_TRUE(console().waitForText("shell-out.txt"));  // the panels read the folder again
}

// A command line far wider than the screen shows its end without half a wide character, and
// runs whole.
TEST_F(EndToEnd, ALongCommandLineShowsItsEndAndRunsWhole) {
  start(40, 12);
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "語";
  const std::string end = "xy > long.txt";
  console().pushText("printf %s " + wide + end);
  const int row = 10;  // above the key bar
  ASSERT_TRUE(console().waitUntil([&] {
    return console().row(row).find(end) != std::string::npos;
  })) << console().text();
  std::string shown = console().row(row);
  size_t prompt = shown.find("> ") + 2;
  int room = 40 - textWidth(shown.substr(0, prompt)) - 1;  // the last column keeps the cursor
  std::string tail;
  for (int i = 0; i < (room - textWidth(end)) / 2; ++i) tail += "語";
  EXPECT_EQ(shown.substr(prompt, tail.size() + end.size()), tail + end);
  console().pushKey(KEY_ENTER);
  const std::string file = folder_.path() + "/long.txt";
  std::string text;
  EXPECT_TRUE(eventually([&] { return (text = readFile(file)) == wide + "xy"; })) << text.size();
}

// Letters whose code points lie just above 0x100, where key numbers of plugins live (ġ, ů, Ű,
// ź), are typed as letters; the keypad's '+' reaches a plugin panel as KEY_ADD.
TEST_F(EndToEnd, LettersAreTypedAndTheKeypadReachesPluginsAsKeypad) {
  start();
  console().pushText("echo \u0121\u016F\u0170\u017A > letters.txt");
  console().pushKey(KEY_ENTER);
  const std::string file = folder_.path() + "/letters.txt";
  std::string text;
  EXPECT_TRUE(eventually([&] { return (text = readFile(file)) == "\u0121\u016F\u0170\u017A\n"; }))
      << text;
  openFromDiskMenu(0);
  console().pushKey(KEY_NUMPAD_ADD);
  EXPECT_TRUE(waitLog("ProcessKey " + std::to_string(KEY_ADD) + " 0"));
}

TEST_F(EndToEnd, EveryKeyGoesToThePluginFirst) {
  start();
  openFromDiskMenu(0);
  console().pushKeys({'x', 'y'});
  // 'x' was swallowed by the plugin, 'y' went on to the command line.
  EXPECT_TRUE(eventually([&] { return console().row(28).find("> y") != std::string::npos; }));
  console().pushKeys({KEY_BS, KEY_SHIFT | KEY_ENTER, KEY_DOWN, KEY_ENTER});
  ASSERT_TRUE(waitLog("Enter items=4 current=1 links=3"));
  EXPECT_TRUE(logHas("ProcessKey 120 0"));
  EXPECT_TRUE(logHas("ProcessKey 121 0"));
  EXPECT_TRUE(logHas("ProcessKey 13 4"));  // Shift+Enter: the key and PKF_SHIFT
  EXPECT_TRUE(logHas("ProcessKey " + std::to_string(KEY_DOWN) + " 0"));
}

TEST_F(EndToEnd, CopyAndMoveHandFilesToThePluginFromTheSourceFolder) {
  folder_.write("a.txt");
  folder_.write("b.txt");
  start();
  openFromDiskMenu(1);
  HeadlessConsole& con = console();
  // Left panel: "..", a.txt, b.txt; select both and copy.
  con.pushKeys({KEY_TAB, KEY_HOME, KEY_DOWN, KEY_INS, KEY_INS, KEY_F5});
  ASSERT_TRUE(con.waitForText("Copy 2 items to"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("PutFiles cwd=" + folder_.path() + " move=0 names=a.txt|b.txt"));
  ASSERT_TRUE(con.waitForText("Added"));
  EXPECT_TRUE(eventually([&] { return shortInfo(0x7E570001u).ItemsNumber == 6; }));

  // A refused move keeps the files.
  con.pushKeys({KEY_F6});
  ASSERT_TRUE(con.waitForText("Move \"b.txt\" to"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("move=1 names=b.txt"));
  EXPECT_TRUE(exists(folder_.path() + "/b.txt"));

  // Between two folders nothing is copied; the user is told.
  con.pushKeys({KEY_TAB, KEY_CTRL | KEY_PGUP, KEY_TAB, KEY_F5});
  EXPECT_TRUE(con.waitForText("not offered here"));
  con.pushKey(KEY_ESC);
  EXPECT_TRUE(con.waitUntil([&] { return !con.contains("not offered here"); }));
}

TEST_F(EndToEnd, DeleteKeepsTheCursorAtThePluginsIndex) {
  start();
  openFromDiskMenu(0);
  HeadlessConsole& con = console();
  // Display order: 4 Beta again, 3 Gamma, 2 Beta, 1 Alpha. Delete Gamma (index 1).
  con.pushKeys({KEY_DOWN, KEY_F8});
  ASSERT_TRUE(con.waitForText("Delete \"gamma.mp3\" from"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("DeleteFiles numbers=3 current=1 top=0"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("Enter items=3 current=1 links=2"));  // the second "beta.mp3"

  // Deleting the last item puts the cursor one past the end: clamped to the new last item.
  con.pushKeys({KEY_END, KEY_DEL});
  ASSERT_TRUE(con.waitForText("Delete \"alpha.mp3\" from"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("DeleteFiles numbers=1 current=2"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("Enter items=2 current=1 links=2"));
}

TEST_F(EndToEnd, PanelInformationFollowsTheLayoutKeys) {
  start(100, 30);
  TPanelInfo pi = shortInfo();
  EXPECT_EQ(pi.PanelRect.Left, 0);
  EXPECT_EQ(pi.PanelRect.Top, 0);
  EXPECT_EQ(pi.PanelRect.Right, 49);
  EXPECT_EQ(pi.PanelRect.Bottom, 27);  // command line on row 28, key bar on row 29
  EXPECT_EQ(pi.Visible, 1);
  EXPECT_EQ(pi.Focus, 1);

  struct Step {
    int key;
    int bottom;
    int visible;
  };
  const Step steps[] = {
      {KEY_CTRL | KEY_UP, 26, 1}, {KEY_CTRL | KEY_UP, 25, 1},   {KEY_CTRL | KEY_DOWN, 26, 1},
      {KEY_CTRL | 'B', 27, 1},    {KEY_CTRL | 'O', 27, 0},      {KEY_CTRL | 'O', 27, 1},
      {KEY_CTRL | 'B', 26, 1},    {KEY_CTRL | KEY_DOWN, 27, 1}, {KEY_CTRL | KEY_DOWN, 27, 1},
  };
  for (const Step& s : steps) {
    console().pushKey(s.key);
    ASSERT_TRUE(console().waitForInputTaken());
    EXPECT_TRUE(eventually([&] {
      TPanelInfo now = shortInfo();
      return now.PanelRect.Bottom == s.bottom && now.Visible == s.visible;
    })) << "after key "
        << s.key;
  }
  // The right panel, after Tab.
  console().pushKey(KEY_TAB);
  EXPECT_TRUE(eventually(
      [&] { return shortInfo().PanelRect.Left == 50 && shortInfo().PanelRect.Right == 99; }));
}

TEST_F(EndToEnd, BackgroundTextWhileTheUserMovesTheCursor) {
  for (int i = 0; i < 40; ++i) folder_.write("file" + std::to_string(i));
  start(100, 30);
  console().pushKey(KEY_CTRL | KEY_UP);  // frees row 27 under the panels
  pluginCommand("draw-start");
  ASSERT_TRUE(console().waitForText("STATUS"));
  for (int i = 0; i < 300; ++i) console().pushKey(i % 3 == 2 ? KEY_UP : KEY_DOWN);
  ASSERT_TRUE(console().waitForInputTaken());
  EXPECT_TRUE(console().waitUntil([&] { return console().row(27).rfind("STATUS", 0) == 0; }));
  pluginCommand("draw-stop");
  // The cursor moved 200 down and 100 up: item 100 is clamped to the 41 entries.
  EXPECT_TRUE(console().waitForText("file"));
}

TEST_F(EndToEnd, PluginServicesFromProcessKey) {
  start();
  openFromDiskMenu(0);
  HeadlessConsole& con = console();
  con.pushKey(KEY_ALT | 'm');
  ASSERT_TRUE(con.waitForText("Test menu"));
  con.pushKey(KEY_ENTER);  // the cursor starts on the selected "Third"
  ASSERT_TRUE(waitLog("Menu 2"));
  con.pushKey(KEY_ALT | 'b');
  ASSERT_TRUE(con.waitForText("Second line"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("Message 0"));
  con.pushKey(KEY_ALT | 'h');
  ASSERT_TRUE(con.waitForText("Test plugin help"));
  con.pushKey(KEY_ESC);
  ASSERT_TRUE(waitLog("ShowHelp 1"));
  con.pushKeys({KEY_END, KEY_ALT | 'r'});
  ASSERT_TRUE(waitLog("Redraw"));
  con.pushKey(KEY_ENTER);
  ASSERT_TRUE(waitLog("Enter items=4 current=0"));
}

TEST_F(EndToEnd, BadPluginDataShowsWithoutHarm) {
  start();
  for (const char* mode : {"nulls", "negative", "fail"}) {
    SCOPED_TRACE(mode);
    pluginCommand(mode);
    openFromDiskMenu(0);
    console().pushKeys({KEY_DOWN, KEY_ENTER, KEY_CTRL | 'R', KEY_CTRL | KEY_PGUP});
    ASSERT_TRUE(console().waitForInputTaken());
    EXPECT_TRUE(eventually([&] { return shortInfo().Plugin == 0; }));
  }
  quit();
  EXPECT_TRUE(logHas("GetFindData refused"));
  EXPECT_EQ(logCount("GetFindData ok"), logCount("FreeFindData n="));
  EXPECT_FALSE(logHas("UNKNOWN BLOCK"));
  EXPECT_FALSE(logHas("blocks outstanding"));
}

TEST_F(EndToEnd, KeyAndResizeStormsLeaveAWorkingScreen) {
  start(100, 30);
  openFromDiskMenu(1);
  for (int i = 0; i < 10000; ++i) {
    static const int keys[] = {KEY_DOWN, KEY_UP, KEY_PGDN, KEY_INS, KEY_HOME, KEY_END, 'q', KEY_BS};
    console().pushKey(keys[i % 8]);
  }
  const int sizes[][2] = {{20, 6}, {5, 3}, {1, 1}, {0, 0}, {200, 60}, {33, 7}, {100, 30}};
  for (int round = 0; round < 20; ++round)
    for (const auto& s : sizes) console().resize(s[0], s[1]);
  ASSERT_TRUE(console().waitForInputTaken(std::chrono::seconds(60)));
  console().pushKey(KEY_TAB);
  EXPECT_TRUE(console().waitForText("Test panel"));
  EXPECT_TRUE(eventually([&] { return shortInfo().PanelRect.Bottom == 27; }));
}

TEST_F(EndToEnd, HostileFileNamesAndAVanishingFolder) {
  const std::string sub = folder_.path() + "/sub";
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  folder_.write("sub/bad\xff\xfename");
  folder_.write("sub/esc\x1b[2Jclear");
  folder_.write("sub/bell\x07tab\tname");
  folder_.write("sub/" + std::string(255, 'L'));
  start();
  HeadlessConsole& con = console();
  con.pushKeys({KEY_HOME, KEY_DOWN, KEY_ENTER});
  ASSERT_TRUE(con.waitForText("clear"));
  // The listing may still be drawing: wait for its last name, cut with a marker.
  EXPECT_TRUE(con.waitForText("LLLL}"));
  // No escape or control byte reaches the screen.
  EXPECT_EQ(con.text().find('\x1b'), std::string::npos);
  EXPECT_EQ(con.text().find('\x07'), std::string::npos);
  // The folder goes away under the panel: reading it again moves up to its parent.
  ASSERT_EQ(std::system(("rm -rf '" + sub + "'").c_str()), 0);
  con.pushKey(KEY_CTRL | 'R');
  EXPECT_TRUE(
      eventually([&] { return con.row(0).find(" " + folder_.path() + " ") != std::string::npos; }));
}

TEST_F(EndToEnd, MouseOpensFoldersAndPressesKeyBarKeys) {
  ASSERT_EQ(::mkdir((folder_.path() + "/sub").c_str(), 0700), 0);
  folder_.write("sub/inner.txt");
  start(100, 30);
  HeadlessConsole& con = console();
  ASSERT_TRUE(con.waitUntil([&] { return con.row(3).find("sub") != std::string::npos; }));
  con.click(5, 3, true);  // double click on "sub" (row 2 is "..")
  ASSERT_TRUE(con.waitForText("inner.txt"));
  con.pushKeys({KEY_ALT | 'I', KEY_ENTER});  // Alt+letter finds the file, Enter shows it
  EXPECT_TRUE(eventually([&] { return ui_->topWindowType() == WTYPE_VIEWER; }));
  con.pushKey(KEY_ESC);
  EXPECT_TRUE(eventually([&] { return ui_->topWindowType() == WTYPE_PANELS; }));
  con.click(60, 3);  // a click makes the right panel active
  EXPECT_TRUE(eventually([&] { return shortInfo().PanelRect.Left == 50; }));
  con.click(76, 29);  // "10Quit"
  ASSERT_TRUE(waitLog("ExitFAR"));
}

TEST_F(EndToEnd, SortModesOfBothPanels) {
  folder_.write("small.txt", "1");
  folder_.write("large.txt", std::string(5000, 'x'));
  start();
  openFromDiskMenu(1);
  HeadlessConsole& con = console();
  auto above = [&](const std::string& a, const std::string& b) {
    int ra = con.findRow(a), rb = con.findRow(b);
    return ra >= 0 && rb >= 0 && ra < rb;
  };
  // Plugin panel: unsorted is the plugin's own order; by name asks Compare again.
  con.pushKey(KEY_CTRL | KEY_F7);
  EXPECT_TRUE(con.waitUntil([&] { return above("Alpha", "Gamma"); }));
  con.pushKey(KEY_CTRL | KEY_F3);
  EXPECT_TRUE(con.waitUntil([&] { return above("Gamma", "Alpha"); }));
  // File panel: by size (largest first) from the sort menu, by name again with Ctrl+F3.
  con.pushKeys({KEY_TAB, KEY_CTRL | KEY_F12});
  ASSERT_TRUE(con.waitForText("Sort by"));
  con.pushKey('s');
  EXPECT_TRUE(
      con.waitUntil([&] { return above("large.txt", "small.txt") && !con.contains("Sort by"); }));
  con.pushKey(KEY_CTRL | KEY_F3);
  EXPECT_TRUE(
      con.waitUntil([&] { return above("large.txt", "small.txt") && con.row(0).find("╔n") == 0; }));
  con.pushKey(KEY_CTRL | KEY_F3);  // the same order again reverses it
  EXPECT_TRUE(
      con.waitUntil([&] { return above("small.txt", "large.txt") && con.row(0).find("╔N") == 0; }));
}

// A plugin panel whose items have no sizes or times: the sort keys for them say so and leave
// the order alone, the sort menu does not offer them, and a size sort taken over from the file
// panel becomes the sort by name.
TEST_F(EndToEnd, APanelWithoutSizesOrTimesOffersNoSortByThem) {
  start();
  pluginCommand("nosizeortime");
  HeadlessConsole& con = console();
  // The sort letter in the right panel's corner.
  const auto rightSort = [&] {
    const std::string top = con.row(0);
    const std::size_t corner = top.rfind("╔");
    return corner == std::string::npos ? std::string() : top.substr(corner + 3, 1);
  };
  con.pushKeys({KEY_TAB, KEY_CTRL | KEY_F6});  // the right files panel by size
  ASSERT_TRUE(con.waitUntil([&] { return rightSort() == "s"; }));
  openFromDiskMenu(1);
  const auto above = [&](const std::string& a, const std::string& b) {
    int ra = con.findRow(a), rb = con.findRow(b);
    return ra >= 0 && rb >= 0 && ra < rb;
  };
  ASSERT_TRUE(con.waitUntil([&] { return above("Gamma", "Alpha") && rightSort() == "n"; }));
  for (int key : {KEY_CTRL | KEY_F5, KEY_CTRL | KEY_F6}) {
    con.pushKey(key);
    ASSERT_TRUE(con.waitForText("no sizes or times to sort by")) << key;
    con.pushKey(KEY_ENTER);
    ASSERT_TRUE(con.waitUntil([&] { return !con.contains("no sizes or times"); }));
    EXPECT_TRUE(above("Gamma", "Alpha"));
  }
  con.pushKey(KEY_CTRL | KEY_F12);
  ASSERT_TRUE(con.waitForText("Sort by"));
  EXPECT_EQ(con.findRow("Unsorted"), con.findRow("Extension") + 1) << "no size between them";
  EXPECT_FALSE(con.contains("Modification time"));
  con.pushKey(KEY_ESC);
  EXPECT_TRUE(con.waitUntil([&] { return !con.contains("Sort by"); }));
}

// LANG for the length of a test, with LC_ALL and LC_MESSAGES out of the way; back to English
// at the end.
class ScopedLang {
 public:
  explicit ScopedLang(const char* lang) {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      const char* v = std::getenv(kNames[i]);
      saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
      ::unsetenv(kNames[i]);
    }
    ::setenv("LANG", lang, 1);
  }
  ~ScopedLang() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
    applyLanguage("en");
  }

 private:
  static constexpr const char* kNames[] = {"LANG", "LC_ALL", "LC_MESSAGES"};
  std::optional<std::string> saved_[std::size(kNames)];
};

// Under a Russian locale the file manager's own texts come from its Russian language file:
// column titles, the size column of folders, the key bar, a box, the help, the info line and
// the selection footer.
TEST_F(EndToEnd, SpeaksRussianUnderARussianLocale) {
  ScopedLang lang("ru_RU.UTF-8");
  ASSERT_EQ(::mkdir((folder_.path() + "/sub").c_str(), 0700), 0);
  folder_.write("b1", "1");
  folder_.write("b22", std::string(22, '2'));
  start(100, 30, [] { EXPECT_EQ(applyLanguage(""), "ru"); });
  HeadlessConsole& con = console();
  const std::string titles = "║         Имя          │  Размер  │  Дата  │Время║";
  const std::string keyBar =
      "1Помощь 2       3Просм   4Правка 5Копир  6Перен   7       8Удален 9    "
      "    10Выход 11Модул 12       ";
  // The panels and the key bar may reach the screen in different flushes: wait for all of it.
  ASSERT_TRUE(con.waitUntil([&] {
    return con.contains("Папка") && con.row(1) == titles + titles && con.row(29) == keyBar;
  })) << con.text();
  EXPECT_NE(con.row(2).find("║..                    │     Вверх│"), std::string::npos)
      << con.row(2);
  EXPECT_NE(con.row(3).find("║sub                   │     Папка│"), std::string::npos)
      << con.row(3);

  con.pushKey(KEY_F5);  // copying between two folders is not offered
  ASSERT_TRUE(con.waitForText("Копирование")) << con.text();
  EXPECT_TRUE(con.contains("Копировать и переносить файлы между двумя папками здесь нельзя."))
      << con.text();
  con.pushKeys({KEY_ESC, KEY_F1});
  EXPECT_TRUE(con.waitForText("Файловый менеджер lirovanto")) << con.text();
  con.pushKey(KEY_ESC);

  // The info line and the selection footer, with each count in its Russian form.
  con.pushKey(KEY_DOWN);
  EXPECT_TRUE(con.waitForText("sub  (папка)")) << con.text();
  con.pushKeys({KEY_DOWN, KEY_INS});
  EXPECT_TRUE(con.waitForText("b22  22 байта")) << con.text();
  EXPECT_TRUE(con.waitForText(" 1 байт в 1 выбранном ")) << con.text();
  con.pushKey(KEY_INS);
  EXPECT_TRUE(con.waitForText(" 23 байта в 2 выбранных ")) << con.text();
  quit();
}

TEST_F(EndToEnd, TinyScreensShowWhatFits) {
  start(20, 6);
  EXPECT_TRUE(console().waitUntil([&] { return console().row(5).rfind("1", 0) == 0; }));
  TPanelInfo pi = shortInfo();
  EXPECT_EQ(pi.PanelRect.Bottom, 3);
  EXPECT_EQ(pi.PanelRect.Right, 9);
  console().pushKeys({KEY_CTRL | KEY_UP, KEY_CTRL | KEY_UP, KEY_CTRL | KEY_UP});
  ASSERT_TRUE(console().waitForInputTaken());
  EXPECT_TRUE(eventually([&] { return shortInfo().PanelRect.Bottom >= 0; }));
}

}  // namespace
}  // namespace lv::test
