// SafeFileTest.cpp: writing a file by name: what the write keeps of the old file, which names
// and folders it refuses, that a killed writer's partial file goes with the next write, and
// that links another user plants lead nowhere.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SafeFile.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using lirovanto::files::FileOutcome;
using lirovanto::files::inspectFile;
using lirovanto::files::openForAppending;
using lirovanto::files::Refusal;
using lirovanto::files::saveFile;
using lirovanto::testsupport::readFile;
using lirovanto::testsupport::runProgram;
using lirovanto::testsupport::ScratchFolder;

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SafeFileTest : public ::testing::Test {
 protected:
  ScratchFolder dir_{"safefile"};
};

TEST_F(SafeFileTest, AWriteKeepsWhatTheOldFileWasAndLeavesNothingElse) {
  const std::string d = dir_.path();
  // A new file, then the same name again.
  ASSERT_TRUE(saveFile(d + "/new.txt", "one", 0600).ok());
  EXPECT_EQ(readFile(d + "/new.txt"), "one");
  EXPECT_EQ(ModeOf(d + "/new.txt"), 0600u);
  // An existing file keeps its mode.
  dir_.write("kept.txt", "old");
  ::chmod((d + "/kept.txt").c_str(), 0640);
  ASSERT_TRUE(saveFile(d + "/kept.txt", "new").ok());
  EXPECT_EQ(readFile(d + "/kept.txt"), "new");
  EXPECT_EQ(ModeOf(d + "/kept.txt"), 0640u);
  // A file with two names is written in place: both names show the new content.
  dir_.write("linked.txt", "old old old");
  ASSERT_EQ(::link((d + "/linked.txt").c_str(), (d + "/other-name.txt").c_str()), 0);
  ASSERT_TRUE(saveFile(d + "/linked.txt", "new").ok());
  EXPECT_EQ(readFile(d + "/other-name.txt"), "new");
  // This user's links are followed, relative and dangling ones too: the link stays a link.
  fs::create_directory(d + "/real");
  dir_.write("real/target.txt", "old");
  fs::create_symlink("real/target.txt", d + "/link.txt");
  fs::create_symlink("real/not-yet.txt", d + "/dangling.txt");
  const FileOutcome viaLink = saveFile(d + "/link.txt", "through");
  ASSERT_TRUE(viaLink.ok());
  EXPECT_EQ(viaLink.path, d + "/real/target.txt");
  EXPECT_TRUE(fs::is_symlink(d + "/link.txt"));
  EXPECT_EQ(readFile(d + "/real/target.txt"), "through");
  ASSERT_TRUE(saveFile(d + "/dangling.txt", "made").ok());
  EXPECT_EQ(readFile(d + "/real/not-yet.txt"), "made");
  EXPECT_EQ(Entries(d),
            (std::vector<std::string>{"dangling.txt", "kept.txt", "link.txt", "linked.txt",
                                      "new.txt", "other-name.txt", "real"}));
  EXPECT_EQ(Entries(d + "/real"), (std::vector<std::string>{"not-yet.txt", "target.txt"}));
}

TEST_F(SafeFileTest, NamesAndFoldersThatAreRefused) {
  const std::string d = dir_.path();
  fs::create_directory(d + "/folder");
  fs::create_directory(d + "/shared");
  fs::create_directory(d + "/sticky");
  ::chmod((d + "/shared").c_str(), 0777);
  ::chmod((d + "/sticky").c_str(), 01777);
  ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);
  fs::create_symlink("loop", d + "/loop");
  struct Case {
    std::string name;
    Refusal refusal;
    int error;
  };
  const Case cases[] = {
      {"folder", Refusal::NotRegularFile, 0},
      {"fifo", Refusal::NotRegularFile, 0},  // never blocks either
      {"shared/list.m3u8", Refusal::SharedFolder, 0},
      {"sticky/list.m3u8", Refusal::None, 0},
      {"loop", Refusal::None, ELOOP},
      {"missing/list.m3u8", Refusal::None, ENOENT},
      {"folder/", Refusal::None, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inspectFile(d + "/" + c.name).refusal, c.refusal);
    const FileOutcome written = saveFile(d + "/" + c.name, "x");
    EXPECT_EQ(written.refusal, c.refusal);
    EXPECT_EQ(written.error, c.error);
  }
  EXPECT_TRUE(Entries(d + "/shared").empty());
  EXPECT_EQ(Entries(d + "/sticky"), std::vector<std::string>{"list.m3u8"});
}

// A writer killed between creating its partial file and the rename leaves the file behind;
// the next write of that name removes it, unless a live writer still holds it.
TEST_F(SafeFileTest, PartialFilesOfKilledWritersGoWithTheNextWrite) {
  const std::string d = dir_.path();
  dir_.write(".list.m3u8.partial-AbandonedX", std::string(4096, 'x'));
  dir_.write(".list.m3u8.partial-StillBusyX", "being written");
  dir_.write("list.m3u8.tmp999999999", "an earlier version's, its process gone");
  dir_.write("list.m3u8.tmp" + std::to_string(::getpid()), "a live process's");
  dir_.write(".other.m3u8.partial-AbandonedX", "another name's");
  const int busy = ::open((d + "/.list.m3u8.partial-StillBusyX").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(saveFile(d + "/list.m3u8", "#EXTM3U\n").ok());
  ::close(busy);
  EXPECT_EQ(Entries(d), (std::vector<std::string>{".list.m3u8.partial-StillBusyX",
                                                  ".other.m3u8.partial-AbandonedX", "list.m3u8",
                                                  "list.m3u8.tmp" + std::to_string(::getpid())}));
}

TEST_F(SafeFileTest, AppendingFollowsOnlyThisUsersLinks) {
  const std::string d = dir_.path();
  const int created = openForAppending(d + "/log", true);
  ASSERT_GE(created, 0);
  ASSERT_EQ(::write(created, "a", 1), 1);
  ::close(created);
  fs::create_symlink("log", d + "/to-log");
  const int appended = openForAppending(d + "/to-log", false);
  ASSERT_GE(appended, 0);
  ASSERT_EQ(::write(appended, "b", 1), 1);
  ::close(appended);
  EXPECT_EQ(readFile(d + "/log"), "ab");
  EXPECT_EQ(openForAppending(d + "/missing", false), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Another user who can write the folder (a sticky one, like /tmp) plants links: at the name,
// at the name an earlier version used for its temporary file, and for appending. None of them
// leads to the victim's file.
TEST_F(SafeFileTest, LinksAnotherUserPlantsLeadNowhere) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr || !lirovanto::testsupport::haveProgram("setpriv"))
    GTEST_SKIP() << "needs root, the user nobody and setpriv";
  const std::string d = dir_.path();
  ::chmod(d.c_str(), 0755);
  fs::create_directory(d + "/tmp");
  ::chmod((d + "/tmp").c_str(), 01777);
  dir_.write("victim", "the victim's own");
  const auto asNobody = [&](std::vector<std::string> command) {
    std::vector<std::string> argv = {"setpriv",
                                     "--reuid",
                                     std::to_string(nobody->pw_uid),
                                     "--regid",
                                     std::to_string(nobody->pw_gid),
                                     "--clear-groups",
                                     "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return runProgram(argv);
  };
  const std::string victim = d + "/victim";
  ASSERT_TRUE(asNobody({"ln", "-s", victim, d + "/tmp/list.m3u8"}));
  ASSERT_TRUE(asNobody({"ln", "-s", victim, d + "/tmp/b.m3u8.tmp" + std::to_string(::getpid())}));
  ASSERT_TRUE(asNobody({"ln", "-s", victim, d + "/tmp/trace.log"}));

  EXPECT_EQ(inspectFile(d + "/tmp/list.m3u8").refusal, Refusal::ForeignLink);
  EXPECT_EQ(saveFile(d + "/tmp/list.m3u8", "attack").refusal, Refusal::ForeignLink);
  const FileOutcome b = saveFile(d + "/tmp/b.m3u8", "#EXTM3U\n");
  EXPECT_TRUE(b.ok());
  EXPECT_FALSE(fs::is_symlink(d + "/tmp/b.m3u8"));
  EXPECT_EQ(readFile(d + "/tmp/b.m3u8"), "#EXTM3U\n");
  EXPECT_EQ(openForAppending(d + "/tmp/trace.log", true), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(readFile(victim), "the victim's own");

  // A regular file another user made there is not appended to either.
  ASSERT_TRUE(asNobody({"touch", d + "/tmp/their.log"}));
  EXPECT_EQ(openForAppending(d + "/tmp/their.log", true), -1);
  EXPECT_EQ(errno, EACCES);
}

}  // namespace
