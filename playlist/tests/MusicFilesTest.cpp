// MusicFilesTest.cpp: the order of numbered names, walking a folder tree for music, and
// playlist files in and out. Plain files made on the spot; nothing is played.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "playlist/MusicFolder.h"
#include "playlist/NaturalOrder.h"
#include "playlist/PlaylistFile.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"

namespace fs = std::filesystem;
using lirovanto::testsupport::ScratchFolder;

namespace {

// Creates the folders on the way, so a test can name a deep file at once. The stream is a
// temporary and closes at the end of its statement, so the content is on disk before the next step
// reads it.
void Write(const std::string& FullName, const std::string& Text) {
  fs::create_directories(fs::path(FullName).parent_path());
  std::ofstream(FullName, std::ios::binary) << Text;
}

// Bytes an MP3 file starts with, enough for the check of the first bytes.
const std::string Id3 = std::string("ID3\x04\0\0\0\0\0\0", 10);

// Text as UTF-16 with its byte order mark (ASCII and two-byte UTF-8 characters, and one
// four-byte character as a surrogate pair: enough for the tests).
std::string Utf16(const std::string& Utf8, bool BigEndian) {
  std::vector<std::uint32_t> codes;
  for (std::size_t i = 0; i < Utf8.size();) {
    const auto c = static_cast<unsigned char>(Utf8[i]);
    // The first byte tells how long the character is. The input must be valid UTF-8, as the
    // following bytes are taken without a check.
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. Each further byte then adds six bits.
    std::uint32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) code = code << 6 | (Utf8[i + k] & 0x3F);
    i += length;
    if (code >= 0x10000) {
      // Example: U+1D11E less 0x10000 is 0xD11E. Its upper bits give 0x34 and so 0xD834, its lower
      // ten bits 0x11E and so 0xDD1E.
      codes.push_back(0xD800 + ((code - 0x10000) >> 10));
      codes.push_back(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      codes.push_back(code);
    }
  }
  std::string bytes = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const std::uint32_t code : codes) {
    // Each code fits 16 bits by now, as larger ones were split in two above.
    const char high = static_cast<char>(code >> 8), low = static_cast<char>(code & 0xFF);
    bytes += BigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::vector<std::string> Relative(const std::vector<std::string>& Names, const std::string& Top) {
  std::vector<std::string> relative;
  // The extra 1 drops the slash after Top; each name must lie below Top.
  for (const std::string& name : Names) relative.push_back(name.substr(Top.size() + 1));
  return relative;
}

}  // namespace

TEST(NaturalOrder, NumbersCountAndCaseDoesNot) {
  // Each row is in ascending order. Leading zeros don't change a number's value, so x9 comes
  // before x00010. The longest numbers don't fit 64 bits, so converting them to an integer would
  // not order them. Names that differ just in case or zeros, such as "A" and "a", still need a
  // fixed order.
  const std::vector<std::vector<std::string>> orders = {
      {"track1.mp3", "track2.mp3", "track10.mp3", "track12.mp3"},
      {"01 Intro.flac", "1 intro.flac", "02 Song.flac", "10 Outro.flac"},
      {"Apple", "banana", "Cherry"},
      {"Абрикос", "банан", "Ёж", "ёлка", "Ель", "жук", "Яблоко"},
      {"CD1", "CD2", "cd10"},
      {"a", "a1", "a01b", "a1b", "ab"},
      {"x9", "x00010", "x99999999999999999999999", "x100000000000000000000000"},
      {"A", "a"},
      {"\xE4\xB8\x80", "\xE4\xBA\x8C"},  // CJK: by code point
  };
  for (const auto& order : orders) {
    // Neighbours are compared both ways round, so a comparison that always gives the same sign, or
    // 0 for names that merely look alike, fails.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      EXPECT_LT(NaturalCompare(order[i], order[i + 1]), 0) << order[i] << " < " << order[i + 1];
      EXPECT_GT(NaturalCompare(order[i + 1], order[i]), 0) << order[i + 1] << " > " << order[i];
    }
  }
  EXPECT_EQ(NaturalCompare("same 12", "same 12"), 0);
  // Invalid bytes still give a total order.
  EXPECT_NE(NaturalCompare("\xFF", "\xFE"), 0);
}

class MusicFolderTest : public ::testing::Test {
 protected:
  ScratchFolder Top{"music-files"};
  // Full name of a file or folder under the scratch folder.
  std::string At(const std::string& Name) const { return Top / Name; }
};

TEST_F(MusicFolderTest, MusicComesInNaturalOrderFilesBeforeFolders) {
  for (int i = 1; i <= 12; ++i) Write(At("album/" + std::to_string(i) + ".mp3"), Id3);
  Write(At("album/cover.jpg"), "\xFF\xD8\xFF");
  Write(At("album/notes.txt"), "notes");
  Write(At("album/CD2/b.flac"), "fLaC");
  Write(At("album/cd10/a.ogg"), "OggS");
  Write(At("album/CD1/Z.opus"), "OggS");
  Write(At("album/no-extension"), Id3);
  Write(At("album/renamed.dat"), "RIFF\0\0\0\0WAVE");
  Write(At("album/random.bin"), "not audio at all");
  Write(At("album/.hidden.mp3"), Id3);
  Write(At("album/list.m3u"), "1.mp3\n");
  fs::create_directories(At("album/empty"));
  const TFolderWalk walk = WalkMusicFolder(At("album"));
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back("album/" + std::to_string(i) + ".mp3");
  // Two files without a music extension are expected among the numbered ones, so they are known by
  // their content. The sort then puts them in place with the order tested above.
  expected.insert(expected.begin() + 12, {"album/no-extension", "album/renamed.dat"});
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  // Files of the subfolders follow all files of the album itself, and cd10 comes after CD2
  // although its case differs.
  expected.insert(expected.end(), {"album/CD1/Z.opus", "album/CD2/b.flac", "album/cd10/a.ogg"});
  EXPECT_EQ(Relative(walk.Files, Top.path()), expected);
  std::vector<std::string> left = Relative(walk.NotAudio, Top.path());
  // Sorted here, so the test doesn't depend on the order in which files left out are reported.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"album/cover.jpg", "album/list.m3u", "album/notes.txt",
                                            "album/random.bin"}));
  // 14 music files in the album, 3 in its subfolders and 4 left out make 21. The hidden file is
  // not among them: it is neither added nor reported nor counted.
  EXPECT_EQ(walk.Looked, 21u);
  EXPECT_TRUE(walk.Unreadable.empty());
}

// A big folder, written in an order that is neither the natural nor the plain name order,
// comes back whole and numbered in order.
TEST_F(MusicFolderTest, AFolderOfFourThousandFilesComesBackWholeInOrder) {
  constexpr int Count = 4000;
  for (int i = Count; i >= 1; --i) {
    // For example, i = 4000 gives 0 + 1 = 1 and i = 3999 gives 2763 + 1 = 2764, so neighbours in
    // writing order lie far apart in name order.
    const int n = (i * 1237) % Count + 1;  // 1237 is prime to 4000: every n once
    Write(At("big/track " + std::to_string(n) + ".mp3"), Id3);
  }
  std::vector<std::string> expected;
  for (int n = 1; n <= Count; ++n) expected.push_back("big/track " + std::to_string(n) + ".mp3");
  const TFolderWalk walk = WalkMusicFolder(At("big"));
  EXPECT_EQ(Relative(walk.Files, Top.path()), expected);
  EXPECT_EQ(walk.Looked, static_cast<std::size_t>(Count));
}

// A link is followed only to a folder inside the tree being walked, once, so that a link to
// "/", to a parent or out of the tree walks no whole disk; a link the walk starts from is
// followed wherever it leads.
TEST_F(MusicFolderTest, LinkedFoldersAreWalkedOnceAndOnlyInsideTheTree) {
  Write(At("music/a/1.mp3"), Id3);
  Write(At("elsewhere/2.mp3"), Id3);
  // This link leads back to the folder that holds it; followed without a check, the walk would
  // never end.
  fs::create_directory_symlink(At("music"), At("music/a/loop"));
  // The target is inside the tree, but its one file must appear once, under music/a and not again
  // under music/b.
  fs::create_directory_symlink(At("music/a"), At("music/b"));
  fs::create_directory_symlink(At("elsewhere"), At("music/c"));
  // A relative target counts from the folder holding the link, so this leads out of the tree just
  // like the absolute link above.
  fs::create_directory_symlink("../elsewhere", At("music/d"));
  fs::create_directory_symlink(Top.path(), At("music/up"));
  fs::create_directory_symlink("/", At("music/root"));
  // The slash at the end of the start folder must not be doubled in the names found.
  const TFolderWalk walk = WalkMusicFolder(At("music") + "/");
  EXPECT_EQ(Relative(walk.Files, Top.path()), std::vector<std::string>{"music/a/1.mp3"});
  // Started from the link itself, the walk goes in, and its names keep the link's path instead of
  // that of the target.
  EXPECT_EQ(Relative(WalkMusicFolder(At("music/c")).Files, Top.path()),
            std::vector<std::string>{"music/c/2.mp3"});
}

TEST_F(MusicFolderTest, UnreadableFoldersAreCountedAndTheWalkCanStop) {
  Write(At("music/a/1.mp3"), Id3);
  Write(At("music/b/2.mp3"), Id3);
  Write(At("music/b/3.mp3"), Id3);
  Write(At("music/c/4.mp3"), Id3);
  // Root can read a folder whatever its mode, so this part makes sense for other users alone.
  if (::geteuid() != 0) {
    ::chmod(At("music/c").c_str(), 0);
    const TFolderWalk walk = WalkMusicFolder(At("music"));
    ::chmod(At("music/c").c_str(), 0755);
    // One file from a and two from b: the folder that can't be opened costs its own file and
    // doesn't end the walk.
    EXPECT_EQ(walk.Files.size(), 3u);
    EXPECT_EQ(walk.Unreadable, std::vector<std::string>{At("music/c/")});
  }
  // A start folder that doesn't exist is reported in the same way as one that can't be opened.
  EXPECT_EQ(WalkMusicFolder(At("missing")).Unreadable.size(), 1u);
  std::vector<std::string> folders;
  const TFolderWalk stopped =
      WalkMusicFolder(At("music"), [&](const TFolderWalk& Walk, const std::string& Folder) {
        folders.push_back(Folder);
        // False ends the walk. The second call comes from music/b with two files looked at, so
        // 3.mp3 and the folder c are not reached.
        return Walk.Looked < 2;
      });
  EXPECT_TRUE(stopped.Stopped);
  EXPECT_EQ(stopped.Looked, 2u);
  EXPECT_EQ(folders, (std::vector<std::string>{At("music/a/"), At("music/b/")}));
}

class PlaylistFileTest : public MusicFolderTest {};

TEST_F(PlaylistFileTest, ListsOfEveryKindGiveTheirFiles) {
  Write(At("music/a.mp3"), Id3);
  Write(At("music/b c.flac"), "fLaC");
  Write(At("music/sub/d.ogg"), "OggS");
  struct TCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Files, Titles;
    // A new folder for each test, as GoogleTest builds the fixture anew for every one.
    std::vector<std::optional<std::uint32_t>> Times;
    std::size_t Missing, Addresses;
  };
  const std::string abs = At("music/sub/d.ogg");
  // Times are in milliseconds: 215 gives 215000 and 1.5 gives 1500, while -1 means unknown and
  // gives no value. In the .pls file the numbers decide, so File1 comes before File2 although it
  // is written later. self.m3u names itself, which is skipped without counting as missing, and
  // plain.m3u, whose files take its place in the list.
  const TCase cases[] = {
      {"music/plain.m3u",
       "a.mp3\nb c.flac\n\nsub/d.ogg\n",
       {"a.mp3", "b c.flac", "sub/d.ogg"},
       {"", "", ""},
       {std::nullopt, std::nullopt, std::nullopt},
       0,
       0},
      {"music/ext.m3u8",
       "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:215,Artist, with comma - Title\r\na.mp3\r\n"
       "#EXTINF:-1 tvg-name=\"x,y\",Quoted\r\n./b c.flac\r\n#EXTINF:1.5,\r\n" +
           abs + "\r\n",
       {"a.mp3", "b c.flac", "sub/d.ogg"},
       {"Artist, with comma - Title", "Quoted", ""},
       {215000u, std::nullopt, 1500u},
       0,
       0},
      {"music/sub/up.m3u",
       "../a.mp3\nmissing.mp3\nhttp://radio.example/stream\nd.ogg\n",
       {"a.mp3", "sub/d.ogg"},
       {"", ""},
       {std::nullopt, std::nullopt},
       1,
       1},
      {"music/win.m3u",
       "sub\\d.ogg\r\nfile://" + At("music/b%20c.flac") + "\r\n",
       {"sub/d.ogg", "b c.flac"},
       {"", ""},
       {std::nullopt, std::nullopt},
       0,
       0},
      {"music/list.pls",
       "[playlist]\nNumberOfEntries=3\nFile2=sub/d.ogg\nTitle2=Second\nLength2=61\n"
       "File1=a.mp3\nLength1=-1\nFile3=https://example.org/x.mp3\nVersion=2\n",
       {"a.mp3", "sub/d.ogg"},
       {"", "Second"},
       {std::nullopt, 61000u},
       0,
       1},
      {"music/old-mac.m3u",
       "#EXTM3U\r#EXTINF:61,Old\ra.mp3\r\rsub/d.ogg",
       {"a.mp3", "sub/d.ogg"},
       {"Old", ""},
       {61000u, std::nullopt},
       0,
       0},
      {"music/le.m3u8",
       Utf16("#EXTM3U\r\n#EXTINF:5,Ёлка 𝄞\r\nb c.flac\r\nsub/d.ogg\r\n", false),
       {"b c.flac", "sub/d.ogg"},
       {"Ёлка 𝄞", ""},
       {5000u, std::nullopt},
       0,
       0},
      {"music/be.pls",
       Utf16("[playlist]\nFile1=a.mp3\nTitle1=Ёж\n", true),
       {"a.mp3"},
       {"Ёж"},
       {std::nullopt},
       0,
       0},
      {"music/self.m3u",
       "self.m3u\na.mp3\nplain.m3u\n",
       {"a.mp3", "a.mp3", "b c.flac", "sub/d.ogg"},
       {"", "", "", ""},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       0,
       0},
  };
  // All lists are written before the first is read, because self.m3u needs plain.m3u.
  for (const TCase& c : cases) Write(At(c.Name), c.Text);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TListedFiles listed = ReadPlaylistFile(At(c.Name));
    ASSERT_TRUE(listed.Readable);
    std::vector<std::string> files, titles;
    std::vector<std::optional<std::uint32_t>> times;
    for (const TListedFile& file : listed.Files) {
      // Names are compared relative to the music folder. That "../a.mp3" in sub/up.m3u gives
      // "a.mp3" shows that the dots have been resolved.
      files.push_back(file.FullName.substr(At("music").size() + 1));
      titles.push_back(file.Title);
      times.push_back(file.Time);
    }
    EXPECT_EQ(files, c.Files);
    EXPECT_EQ(titles, c.Titles);
    EXPECT_EQ(times, c.Times);
    EXPECT_EQ(listed.Missing.size(), c.Missing);
    EXPECT_EQ(listed.Addresses.size(), c.Addresses);
  }
  // A list that can't be opened says so through Readable, which tells it from an empty one.
  EXPECT_FALSE(ReadPlaylistFile(At("music/none.m3u")).Readable);
}

// A chain of lists, each naming a track and the next list, is read to a depth of 64 lists;
// the list beyond is named as left out, not read (a chain of thousands once ran out of stack).
TEST_F(PlaylistFileTest, NestingEndsAtADepthOf64) {
  Write(At("music/a.mp3"), Id3);
  constexpr int Chain = 100;
  for (int i = 1; i <= Chain; ++i) {
    // Each list gives one track, so the number of files found equals the number of lists read.
    Write(At("music/lists/" + std::to_string(i) + ".m3u"),
          "../a.mp3\n" + std::to_string(i + 1) + ".m3u\n");
  }
  // The last list names no further one, so no link of the chain is broken: an entry under Missing
  // would be an error of the reader.
  Write(At("music/lists/" + std::to_string(Chain + 1) + ".m3u"), "../a.mp3\n");
  const TListedFiles listed = ReadPlaylistFile(At("music/lists/1.m3u"));
  EXPECT_EQ(listed.Files.size(), static_cast<std::size_t>(MaxPlaylistNesting));
  // Lists 1 to 64 are read; the 64th names 65.m3u, and this is the one reported. Lists 66 to 101
  // are not mentioned, as nothing that was read names them.
  EXPECT_EQ(listed.TooDeep, std::vector<std::string>{At("music/lists/65.m3u")});
  EXPECT_TRUE(listed.Missing.empty());
}

TEST_F(PlaylistFileTest, AWrittenListReadsBackTheSame) {
  Write(At("music/#1 a.mp3"), Id3);
  Write(At("music/sub/b.flac"), "fLaC");
  Write(At("other/c.ogg"), "OggS");
  // The three entries have a name starting with "#", a title with a line break and an unknown
  // length of 0, and a file outside the list's folder.
  const std::vector<TFileToWrite> written = {
      {At("music/#1 a.mp3"), "Artist - Title", 215347},
      {At("music/sub/b.flac"), "Two\nlines", 0},
      {At("other/c.ogg"), "Привет, мир", 61000},
  };
  ASSERT_TRUE(WritePlaylistFile(At("music/list.m3u8"), written).ok());
  std::ostringstream contents;
  contents << std::ifstream(At("music/list.m3u8")).rdbuf();
  const std::string text = contents.str();
  // 215347 milliseconds become 215.347 seconds, 61000 become 61 and 0 becomes -1. The "./" keeps
  // "#1 a.mp3" from being read as a comment, the line break in the title becomes a space, and the
  // file outside the folder gets its full name.
  EXPECT_EQ(text,
            "#EXTM3U\n#EXTINF:215.347,Artist - Title\n./#1 a.mp3\n#EXTINF:-1,Two lines\n"
            "sub/b.flac\n#EXTINF:61,Привет, мир\n" +
                At("other/c.ogg") + "\n");
  const TListedFiles read = ReadPlaylistFile(At("music/list.m3u8"));
  ASSERT_EQ(read.Files.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.Files[i].FullName, written[i].FullName);
    // The length of 0 was written as -1 and comes back with no value, so value_or turns it into 0
    // again.
    EXPECT_EQ(read.Files[i].Time.value_or(0), written[i].Time);
  }
  EXPECT_EQ(read.Files[2].Title, "Привет, мир");
  EXPECT_EQ(WritePlaylistFile(At("no/such/folder/x.m3u8"), written).error, ENOENT);
}

// In a folder other users can write (sticky, like /tmp), another user plants links to a file of
// the victim's: at the name an earlier version used for its temporary file, and at the name
// itself. The save writes its own file, or refuses, and the victim's file stays as it was.
TEST_F(PlaylistFileTest, LinksAnotherUserPlantsDoNotLeadTheWrite) {
  const passwd* nobody = ::getpwnam("nobody");
  // Root is needed to run a command as another user; getpwnam gives null when the system has no
  // such user.
  if (::geteuid() != 0 || nobody == nullptr || !lirovanto::testsupport::haveProgram("setpriv"))
    GTEST_SKIP() << "needs root, the user nobody and setpriv";
  ::chmod(Top.path().c_str(), 0755);
  fs::create_directory(At("shared"));
  ::chmod(At("shared").c_str(), 01777);
  Write(At("victim"), "the victim's own");
  // Runs ln under the ids of nobody, so the link belongs to that user and not to the one running
  // the test.
  const auto plant = [&](const std::string& Link) {
    return lirovanto::testsupport::runProgram(
        {"setpriv", "--reuid", std::to_string(nobody->pw_uid), "--regid",
         std::to_string(nobody->pw_gid), "--clear-groups", "--", "ln", "-s", At("victim"), Link});
  };
  // The process id in the name is that of this test, which does the saving itself.
  ASSERT_TRUE(plant(At("shared/list.m3u8.tmp") + std::to_string(::getpid())));
  ASSERT_TRUE(plant(At("shared/planted.m3u8")));
  const std::vector<TFileToWrite> written = {{At("music/a.mp3"), "A", 1000}};

  EXPECT_TRUE(WritePlaylistFile(At("shared/list.m3u8"), written).ok());
  // The saved name must be a plain file and not a link to somewhere else.
  EXPECT_FALSE(fs::is_symlink(At("shared/list.m3u8")));
  // The one entry counts as missing, which shows that the list read back holds what was just
  // written.
  EXPECT_EQ(ReadPlaylistFile(At("shared/list.m3u8")).Missing.size(), 1u);  // a.mp3 is not there
  // Here the target name itself is a link of another user, so the write is refused and the reason
  // is given.
  EXPECT_EQ(WritePlaylistFile(At("shared/planted.m3u8"), written).refusal,
            lirovanto::files::Refusal::ForeignLink);
  std::ostringstream victim;
  victim << std::ifstream(At("victim")).rdbuf();
  // Checked after both writes, so neither of them may have gone through a link.
  EXPECT_EQ(victim.str(), "the victim's own");
}
