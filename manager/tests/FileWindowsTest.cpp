// FileWindowsTest.cpp: the viewer, the editor and the key bar on a headless console.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>

#include "FarKeys.h"
#include "UiFixture.h"
#include "testsupport/ScratchFolder.h"
#include "ui/HostMessages.h"
#include "ui/KeyBar.h"
#include "ui/Services.h"
#include "ui/TextFile.h"
#include "ui/Viewer.h"

namespace lv::test {
namespace {

using lirovanto::testsupport::readFile;

// A name in this program's scratch folder: two test runs on one machine never share a file.
std::string tempPath(const std::string& name) {
  static const lirovanto::testsupport::ScratchFolder folder("ui");
  return folder / name;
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
  EXPECT_TRUE(con_->waitForText("\u00A0■ bytes")) << con_->text();  // the next line may come later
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
  EXPECT_EQ(readFile(path), "abc\r\n\r\nnéecond\r\n");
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
  EXPECT_EQ(readFile(path), "x\xfey\n");
}

// Saving writes the file the user opened: through symbolic links, into every hard link, with
// its mode kept.
TEST(TextFileSave, WritesTheFileBehindLinksKeepingModeAndNames) {
  const std::string dir = tempPath("links");
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::string target;  // the file that must change
    std::string opened;  // the name the editor was given
    std::function<void()> make;
  };
  const std::string t = dir + "/t";
  const Case cases[] = {
      {"the file itself", t, t, [] {}},
      {"a relative symbolic link", t, dir + "/link",
       [&] { ::symlink("t", (dir + "/link").c_str()); }},
      {"a chain of links", t, dir + "/sub/chain",
       [&] { ::symlink("../link", (dir + "/sub/chain").c_str()); }},
      {"an absolute link", t, dir + "/abs", [&] { ::symlink(t.c_str(), (dir + "/abs").c_str()); }},
      {"a hard link", t, dir + "/hard", [&] { ::link(t.c_str(), (dir + "/hard").c_str()); }},
      {"a link to a file yet to be", dir + "/sub/new", dir + "/dangling",
       [&] { ::symlink("sub/new", (dir + "/dangling").c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(t, std::ios::trunc) << "old\n";
    ASSERT_EQ(::chmod(t.c_str(), 0604), 0);
    c.make();
    struct stat before {};
    ::lstat(c.opened.c_str(), &before);
    std::string error;
    ASSERT_TRUE(saveTextFile(c.opened, TextFile{{U"new text"}, false, true}, &error)) << error;
    EXPECT_EQ(readFile(c.target), "new text\n");
    struct stat after {
    }, target{};
    ::lstat(c.opened.c_str(), &after);
    ::stat(c.target.c_str(), &target);
    EXPECT_EQ(S_ISLNK(after.st_mode), S_ISLNK(before.st_mode));  // a link stays a link
    if (c.target == t) {
      EXPECT_EQ(target.st_mode & 07777, 0604u);
    }
    if (before.st_nlink > 1) {  // every name of the file sees the new text
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(readFile(t), "new text\n");
    }
  }
  // Another user's file (only root can make one): it keeps its owner.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(t.c_str(), 65534, 65534), 0);
    std::string error;
    ASSERT_TRUE(saveTextFile(t, TextFile{{U"theirs"}, false, true}, &error)) << error;
    struct stat st {};
    ::stat(t.c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
  }
  // A folder that takes no new file (for a user other than root): the file is written in place.
  std::ofstream(dir + "/sub/fixed", std::ios::trunc) << "a longer old text\n";
  ASSERT_EQ(::chmod((dir + "/sub/fixed").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir + "/sub").c_str(), 0500), 0);
  std::string error;
  bool saved = saveTextFile(dir + "/sub/fixed", TextFile{{U"short"}, false, false}, &error);
  ::chmod((dir + "/sub").c_str(), 0700);
  EXPECT_TRUE(saved) << error;
  EXPECT_EQ(readFile(dir + "/sub/fixed"), "short");
  // Links that loop are named as such.
  ::symlink("loop2", (dir + "/loop1").c_str());
  ::symlink("loop1", (dir + "/loop2").c_str());
  EXPECT_FALSE(saveTextFile(dir + "/loop1", TextFile{{U"x"}, false, false}, &error));
  EXPECT_NE(error.find(std::strerror(ELOOP)), std::string::npos) << error;
  // A folder where other users could swap the file: nothing is written, and the box says why.
  ASSERT_EQ(::mkdir((dir + "/shared").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((dir + "/shared").c_str(), 0777), 0);
  EXPECT_FALSE(saveTextFile(dir + "/shared/f", TextFile{{U"x"}, false, false}, &error));
  EXPECT_NE(error.find(msg(Msg::SaveFolderShared)), std::string::npos) << error;
  EXPECT_EQ(::access((dir + "/shared/f").c_str(), F_OK), -1);
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(FileWindows, EditorSavesThroughASymbolicLink) {
  std::string target = tempPath("linked.txt"), link = tempPath("link-to-linked");
  std::ofstream(target, std::ios::trunc) << "song\n";
  ::unlink(link.c_str());
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  auto f = async([&] { return runEditor(link); });
  ASSERT_TRUE(con_->waitForText("song"));
  con_->pushText("my ");
  con_->pushKeys({KEY_F2, KEY_ESC});
  EXPECT_TRUE(get(f));
  EXPECT_EQ(readFile(target), "my song\n");
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(KeyBarRows, OverridesModifierRowsAndClicks) {
  KeyBar bar;
  bar.setLabels(KeyBar::Plain, {"Help", "", "View", "Edit", "Copy", "Move", "", "Delete", "",
                                "Quit", "Plugins", ""});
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
