// CoverArtTest.cpp: the cover cache's files (private folder, one file per picture, never
// written through a planted link or into a folder of someone else) and the images found
// beside a track.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/CoverArt.h"
#include "testsupport/ScratchFolder.h"

namespace {

using lirovanto::testsupport::readFile;
using lirovanto::testsupport::ScratchFolder;

mode_t ModeOf(const std::string& Path) {
  struct stat info {};
  return ::lstat(Path.c_str(), &info) == 0 ? info.st_mode : 0;
}

ino_t InodeOf(const std::string& Path) {
  struct stat info {};
  return ::lstat(Path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(CoverCache, EachPictureIsWrittenOnceIntoAPrivateFolder) {
  ScratchFolder scratch("cover");
  const std::string folder = scratch / "cache/lirovanto";
  const std::string first = CachedCover(folder, "PNG picture one", "image/png");
  ASSERT_EQ(first.rfind(folder + "/cover-", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 4), ".png");
  EXPECT_EQ(readFile(first), "PNG picture one");
  EXPECT_EQ(ModeOf(folder) & 0777, 0700u);
  EXPECT_EQ(ModeOf(first) & 0777, 0600u);

  // The same picture again (another track of the album) reuses the file as it is.
  const ino_t written = InodeOf(first);
  EXPECT_EQ(CachedCover(folder, "PNG picture one", "image/png"), first);
  EXPECT_EQ(InodeOf(first), written);
  const std::string second = CachedCover(folder, "JPEG picture two", "image/jpeg");
  EXPECT_NE(second, first);
  EXPECT_EQ(second.substr(second.size() - 4), ".jpg");
  EXPECT_EQ(readFile(second), "JPEG picture two");

  // A folder widened by someone is closed again; no file of an unfinished write stays behind.
  ::chmod(folder.c_str(), 0755);
  EXPECT_NE(CachedCover(folder, "third", "image/gif"), "");
  EXPECT_EQ(ModeOf(folder) & 0777, 0700u);
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().rfind("cover-", 0), 0u) << entry.path();
  EXPECT_EQ(CachedCover(folder, "", "image/png"), "");
}

TEST(CoverCache, APlantedLinkIsReplacedNeverWrittenThrough) {
  ScratchFolder scratch("cover");
  const std::string folder = scratch / "lirovanto";
  const std::string victim = scratch / "victim";
  scratch.write("victim", "precious");
  const std::string name = CachedCover(folder, "picture", "image/png");
  ASSERT_FALSE(name.empty());
  // The cover's name, taken by a link before the picture is written there.
  ASSERT_EQ(::unlink(name.c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
  EXPECT_EQ(CachedCover(folder, "picture", "image/png"), name);
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_TRUE(S_ISREG(ModeOf(name)));
  EXPECT_EQ(readFile(name), "picture");

  // The cache folder itself a link: nothing is written.
  const std::string elsewhere = scratch / "elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  const std::string linked = scratch / "linked";
  ASSERT_EQ(::symlink(elsewhere.c_str(), linked.c_str()), 0);
  EXPECT_EQ(CachedCover(linked, "picture", "image/png"), "");
  EXPECT_EQ(ModeOf(elsewhere + "/" + name.substr(name.rfind('/') + 1)), 0u);
}

TEST(CoverCache, AFolderOfAnotherUserIsRefused) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  ScratchFolder scratch("cover");
  const std::string folder = scratch / "lirovanto";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(CachedCover(folder, "picture", "image/png"), "");
  EXPECT_EQ(ModeOf(folder) & 0777, 0777u) << "another user's folder is left as it is";
}

TEST(CoverArt, TheImageBesideATrackAndThePictureItHolds) {
  struct Case {
    std::vector<std::string> files;
    std::string cover;  // "" for none
  };
  const Case cases[] = {
      {{"song.flac"}, ""},
      {{"song.flac", "Folder.JPG"}, "Folder.JPG"},
      {{"song.flac", "folder.jpg", "cover.png"}, "cover.png"},
      {{"song.flac", "cover.txt", "covers.jpg", "back.jpg"}, ""},
      {{"song.flac", "cover.webp", "cover.jpeg"}, "cover.jpeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.back());
    ScratchFolder music("cover");
    for (const std::string& file : c.files) music.write(file);
    EXPECT_EQ(CoverBeside(music / "song.flac"), c.cover.empty() ? "" : music / c.cover);
  }
  ScratchFolder music("cover");
  ASSERT_EQ(::mkdir((music / "cover.jpg").c_str(), 0700), 0);  // a folder is no image
  EXPECT_EQ(CoverBeside(music / "song.flac"), "");
  music.write("folder.png");
  TTrackTags tags;
  EXPECT_EQ(CoverOf(music / "song.flac", tags), music / "folder.png");

  // The picture the file holds comes before the one beside it.
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string savedCache = saved != nullptr ? saved : "";
  ::setenv("XDG_CACHE_HOME", (music / "cache").c_str(), 1);
  tags.Picture = "embedded";
  tags.PictureType = "image/jpeg";
  const std::string cover = CoverOf(music / "song.flac", tags);
  EXPECT_EQ(cover.rfind(music / "cache/lirovanto/cover-", 0), 0u) << cover;
  EXPECT_EQ(readFile(cover), "embedded");
  if (saved != nullptr) {
    ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
