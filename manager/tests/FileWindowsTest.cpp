// FileWindowsTest.cpp: the viewer, the editor and the key bar on a headless console.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "../../host/FarKeys.h"
#include "UiFixture.h"
#include "ui/KeyBar.h"
#include "ui/Services.h"
#include "ui/Viewer.h"

namespace lv::test {
namespace {

std::string tempPath(const std::string& name) { return ::testing::TempDir() + "/lv-" + name; }

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

using FileWindows = HeadlessUi;

TEST_F(FileWindows, ViewerShowsTextSafelyAndOffersThePluginsMenu) {
  std::string path = tempPath("view.txt");
  std::ofstream(path) << "first line\n\x1b[2Jcleared?\tx\n\xff\xfe bytes\n";
  std::atomic<int> pluginsMenu{0};
  FileWindowOptions options;
  options.onPluginsMenu = [&] { ++pluginsMenu; };
  auto f = async([&] { return runViewer(path, options); });
  ASSERT_TRUE(con_->waitForText("←[2Jcleared?    x")) << con_->text();
  EXPECT_TRUE(con_->contains("\u00A0■ bytes"));
  TWindowInfo info{};
  info.Pos = -1;
  uiWindowInfo(&info);
  EXPECT_EQ(info.WndType, WTYPE_VIEWER);
  con_->pushKeys({KEY_F11, KEY_DOWN, KEY_ESC});
  EXPECT_TRUE(get(f));
  EXPECT_EQ(pluginsMenu, 1);
}

TEST_F(FileWindows, ViewerRefusesWhatIsNotARegularFile) {
  std::string fifo = tempPath("fifo");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto f = async([&] { return runViewer(fifo); });  // must not block on the FIFO
  ASSERT_TRUE(con_->waitForText("is not a regular file"));
  con_->pushKey(KEY_ENTER);
  EXPECT_FALSE(get(f));
  ::unlink(fifo.c_str());
}

TEST_F(FileWindows, EditorTypesDeletesAndSavesKeepingLineEndsAndBytes) {
  std::string path = tempPath("edit.txt");
  std::ofstream(path, std::ios::binary) << "ab\xff\r\nsecond\r\n";
  ::chmod(path.c_str(), 0640);
  auto f = async([&] { return runEditor(path); });
  ASSERT_TRUE(con_->waitForText("second"));
  TWindowInfo info{};
  info.Pos = -1;
  uiWindowInfo(&info);
  EXPECT_EQ(info.WndType, WTYPE_EDITOR);
  con_->pushKeys({KEY_END, KEY_BS});  // deletes the stray byte
  con_->pushText("c");
  con_->pushKeys({KEY_DOWN, KEY_HOME, KEY_DEL, KEY_ENTER});
  con_->pushText("né");
  con_->pushKeys({KEY_F2, KEY_ESC});
  EXPECT_TRUE(get(f));
  EXPECT_EQ(readAll(path), "abc\r\n\r\nnéecond\r\n");
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileWindows, EditorAsksBeforeLosingChanges) {
  std::string path = tempPath("keep.txt");
  std::ofstream(path, std::ios::binary) << "x\xfey\n";
  auto f = async([&] { return runEditor(path); });
  ASSERT_TRUE(con_->waitForText("x■y"));
  con_->pushText("z");
  con_->pushKey(KEY_ESC);
  ASSERT_TRUE(con_->waitForText("Save it before closing?"));
  con_->pushKey(KEY_ESC);  // cancel: back in the editor
  ASSERT_TRUE(con_->waitUntil([this] { return !con_->contains("Save it before"); }));
  con_->pushKey(KEY_ESC);
  ASSERT_TRUE(con_->waitForText("Save it before closing?"));
  con_->pushKey(KEY_ALT | 'D');  // don't save
  EXPECT_TRUE(get(f));
  EXPECT_EQ(readAll(path), "x\xfey\n");
}

TEST(KeyBarRows, OverridesModifierRowsAndClicks) {
  KeyBar bar;
  bar.setLabels(KeyBar::Plain, {"Help", "", "View", "Edit", "Copy", "Move", "", "Delete", "", "Quit", "Plugins", ""});
  bar.setLabels(KeyBar::Ctrl, {"", "", "", "", "", "", "Name", "Ext", "Size", "Hide", "", ""});
  TKeyBarTitles titles{};
  const char* empty = "";
  const char* hide = "Close";
  titles.CtrlTitles[6] = empty;
  titles.CtrlTitles[9] = hide;
  bar.setOverrides(&titles);
  EXPECT_EQ(bar.label(KeyBar::Ctrl, 6), "");      // "" empties the host's label
  EXPECT_EQ(bar.label(KeyBar::Ctrl, 8), "Size");  // null keeps it
  EXPECT_EQ(bar.label(KeyBar::Ctrl, 9), "Close");
  EXPECT_EQ(bar.label(KeyBar::Plain, 2), "View");
  EXPECT_EQ(bar.keyAt(0, 120, 25), KEY_F3);
  bar.noteKey(KeyBar::kCycleRowsKey);
  EXPECT_EQ(bar.shownRow(), KeyBar::Ctrl);
  EXPECT_EQ(bar.keyAt(0, 120, 95), KEY_CTRL | KEY_F10);
  bar.noteKey(KEY_ALT | KEY_SHIFT | KEY_F4);  // shows that row for a moment
  EXPECT_EQ(bar.shownRow(), KeyBar::AltShift);
  for (int i = 0; i < KeyBar::RowCount - 1; ++i) bar.cycleRow();
  EXPECT_EQ(bar.shownRow(), KeyBar::Plain);
}

}  // namespace
}  // namespace lv::test
