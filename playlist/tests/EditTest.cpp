// EditTest.cpp: copying files onto the playlist panel (PutFiles) and deleting items from it
// (DeleteFiles), with real audio files read through the sound library.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PlaylistFixture.h"
#include "playlist/AddMusic.h"
#include "playlist/SaveAs.h"
#include "testsupport/AudioFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"

using lirovanto::testsupport::CurrentFolderScope;
using lirovanto::testsupport::encodeAudio;
using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::runProgram;
using lirovanto::testsupport::ScratchFolder;
using lirovanto::testsupport::tagArguments;

namespace {

// Panel items as the host hands them to PutFiles: the file names of the source panel.
std::vector<TPluginPanelItem> SourceItems(const std::vector<std::string>& Names) {
  // The items start zeroed: a name shorter than the field is ended by the zeros memcpy leaves
  // behind it, and dwFileAttributes stays 0, so no item counts as a folder unless the test sets
  // the attribute.
  std::vector<TPluginPanelItem> items(Names.size());
  for (std::size_t i = 0; i < Names.size(); ++i) {
    std::memcpy(items[i].FindData.cFileName, Names[i].data(),
                std::min<std::size_t>(Names[i].size(), FAR_MAX_PATH));
  }
  return items;
}

// Items of the playlist panel with the given entry numbers, as DeleteFiles gets them.
std::vector<TPluginPanelItem> NumberedItems(const std::vector<std::uint32_t>& Numbers) {
  // The entry number travels in NumberOfLinks and counts from 1: deleting {2, 4} from T1 to T5
  // removes T2 and T4.
  std::vector<TPluginPanelItem> items(Numbers.size());
  for (std::size_t i = 0; i < Numbers.size(); ++i) items[i].NumberOfLinks = Numbers[i];
  return items;
}

int32_t Put(const std::vector<TPluginPanelItem>& Items, int32_t Move = 0) {
  // PutFiles takes a pointer to items it may change, so it gets a copy and the caller's list stays
  // const.
  auto copy = Items;
  return PutFiles(PLUGIN_HANDLE, copy.data(), static_cast<int32_t>(copy.size()), Move, 0);
}

}  // namespace

class PutFilesTest : public PlaylistFixture {
 protected:
  // The tone lasts 1.5 seconds, which is why the tests expect a Time near 1500 milliseconds; the
  // margin of 60 leaves room for what encoding adds or cuts.
  void SetUp() override { ASSERT_TRUE(makeTone(Tone, {1.5})); }
  ScratchFolder Folder{"playlist"};
  // Initialised from Folder, so it must stay declared after it.
  const std::string Tone = Folder / "tone.wav";
};

// Each case is a file with its tags and the Desc expected for it. Both tags give "Artist - Title",
// a title alone stands by itself, an artist alone keeps the dash, and tags that are missing or
// blank fall back to the file name.
TEST_F(PutFilesTest, TitleComesFromTheTagsOrTheFileName) {
  struct TCase {
    const char* File;
    std::string Artist, Title, Desc;
  };
  // 100,001 bytes; titles are cut to 1,024 bytes, here before the é that would straddle it.
  std::string longTitle = "x";
  // One byte for "x" and 50,000 times two for the é make the 100,001 bytes.
  for (int i = 0; i < 50000; ++i) longTitle += "\xc3\xa9";
  // After the "x", 511 whole é take 1,022 bytes, which makes 1,023. The next é would fill bytes
  // 1,023 and 1,024, counted from 0, and so cross the limit of 1,024.
  const std::string cutTitle = longTitle.substr(0, 1023);
  // Spaces around a tag are trimmed, and the ESC byte is gone from the expected title. With the
  // long artist the cut falls inside the artist, so nothing of " - Song" is left. The last name
  // shows that quotes and a newline in a file name survive.
  const TCase cases[] = {
      {"both.mp3", "  Some Artist ", "Some Song", "Some Artist - Some Song"},
      {"title.flac", "", "Only Title", "Only Title"},
      {"artist.ogg", "Only Artist", "", "Only Artist - "},
      {"none.mp3", "", "", "none.mp3"},
      {"blank.flac", "   ", "\t \t", "blank.flac"},
      {"utf8.ogg", "Bj\xc3\xb6rk", "J\xc3\xb3ga", "Bj\xc3\xb6rk - J\xc3\xb3ga"},
      {"control.flac", "", "\x1b[2J\x07 Bell", "[2J\x07 Bell"},
      {"long.flac", "", longTitle, cutTitle},
      {"long artist.flac", longTitle, "Song", cutTitle},
      {"a \"quoted\" name\nwith newline.mp3", "Q", "N", "Q - N"},
  };
  std::vector<std::string> names;
  for (const TCase& c : cases) {
    ASSERT_TRUE(encodeAudio(Tone, Folder / c.File, tagArguments(c.Artist, c.Title))) << c.File;
    names.push_back(c.File);
  }
  // One entry is there before the add, so the new ones must follow it, and the current index must
  // stay at 0.
  SetPlaylist({MusicEntry("old")}, 0);
  {
    // The items carry bare names, so the current folder is what tells PutFiles where they are. The
    // block ends the scope, and the old folder is back before the checks.
    CurrentFolderScope here(Folder.path());
    EXPECT_EQ(Put(SourceItems(names)), 1);
  }
  const std::vector<TPlaylistEntry> playlist = CurrentPlaylist();
  ASSERT_EQ(playlist.size(), std::size(cases) + 1);
  EXPECT_EQ(CurrentIndex(), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Entry 0 is "old", so case i is found at i + 1.
    const TPlaylistEntry& entry = playlist[i + 1];
    EXPECT_EQ(entry.Path, Folder.path() + "/");
    EXPECT_EQ(entry.FileName, cases[i].File);
    EXPECT_EQ(entry.Desc, cases[i].Desc) << cases[i].File;
    EXPECT_NEAR(entry.Time, 1500, 60) << cases[i].File;
  }
  // Loading replaces the list in memory with the stored one; if the two are equal, the add has
  // saved its result.
  LoadPlaylist();
  EXPECT_EQ(CurrentPlaylist(), playlist) << "the new list was saved";
  EXPECT_TRUE(WaitingBoxes().empty()) << BoxTexts();
}

TEST_F(PutFilesTest, EveryItemIsAddedEvenWhenItIsNoAudioFile) {
  std::filesystem::create_directory(Folder / "folder");
  // Opening a FIFO for reading blocks until a writer comes, and none does here: an add that opened
  // it would hang the test.
  ASSERT_EQ(::mkfifo((Folder / "fifo").c_str(), 0644), 0);
  std::ofstream(Folder / "text.mp3") << "this is not audio";
  std::ofstream(Folder / "bad\xff\xfe name.wav") << "RIFF";
  std::filesystem::copy_file(Tone, Folder / "locked.wav");
  ::chmod((Folder / "locked.wav").c_str(), 0);
  const std::vector<std::string> names = {
      "folder", "fifo", "text.mp3", "bad\xff\xfe name.wav", "missing.ogg", "tone.wav"};
  {
    CurrentFolderScope here(Folder.path());
    // Items that can't be read, and one that doesn't exist, don't make the call fail.
    EXPECT_EQ(Put(SourceItems(names)), 1);
  }
  const std::vector<TPlaylistEntry> playlist = CurrentPlaylist();
  // The names come back in the order given. "folder" is a single entry here because its item lacks
  // the directory attribute; with the attribute, the music inside would be added instead.
  ASSERT_EQ(FileNames(playlist), names);
  // The loop stops one short of the end: tone.wav is real audio and has its length checked after
  // it.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    EXPECT_EQ(playlist[i].Desc, names[i]);
    EXPECT_EQ(playlist[i].Time, 0u) << names[i];
  }
  EXPECT_NEAR(playlist.back().Time, 1500, 60);

  // Devices are added by name too, and never read.
  SetPlaylist({});
  {
    // Reading /dev/zero never reaches an end, so an add that tried to read it would not return.
    CurrentFolderScope here("/dev");
    EXPECT_EQ(Put(SourceItems({"zero", "null"})), 1);
  }
  const std::vector<TPlaylistEntry> devices = {{"/dev/", "zero", "zero", 0},
                                               {"/dev/", "null", "null", 0}};
  EXPECT_EQ(CurrentPlaylist(), devices);
}

TEST_F(PutFilesTest, WithoutAnAudioSystemFilesGetTheirNamesAndNoLength) {
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    // The null pointer goes into FmodSystem and the real system is kept in the local variable.
    // PlayerLock guards the exchange, as other threads use the same pointer.
    std::swap(system, FmodSystem);
  }
  {
    CurrentFolderScope here(Folder.path());
    // EXPECT rather than ASSERT: a failure must not leave the test before the system is swapped
    // back below.
    EXPECT_EQ(Put(SourceItems({"tone.wav"})), 1);
  }
  {
    std::lock_guard lock(PlayerLock);
    std::swap(system, FmodSystem);
  }
  // The same tone.wav gives a length in the other tests; here it gets its name as Desc and a
  // length of 0.
  const std::vector<TPlaylistEntry> expected = {{Folder.path() + "/", "tone.wav", "tone.wav", 0}};
  EXPECT_EQ(CurrentPlaylist(), expected);
}

TEST_F(PutFilesTest, PathIsTheCurrentFolderOfAnyDepthOrTheRoot) {
  std::string nested = Folder.path();
  // Each level adds 28 bytes, or 29 once the number has two digits: 10 * 28 + 2 * 29 = 338 bytes,
  // so the path passes 300 whatever the scratch folder is called.
  for (int depth = 0; depth < 12; ++depth)
    nested += "/a folder with a long name " + std::to_string(depth);
  std::filesystem::create_directories(nested);
  ASSERT_GT(nested.size(), 300u);
  std::filesystem::copy_file(Tone, nested + "/deep.wav");
  SetPlaylist(MusicEntries(5));
  {
    CurrentFolderScope here(nested);
    EXPECT_EQ(Put(SourceItems({"deep.wav", "x.mp3", "y.mp3"})), 1);
  }
  {
    CurrentFolderScope here("/");
    // Joining "/" with one more slash would give "//"; the check of the last entry's Path below
    // rules that out.
    EXPECT_EQ(Put(SourceItems({"no-such-file.mp3"})), 1);
  }
  const std::vector<TPlaylistEntry> playlist = CurrentPlaylist();
  // Five entries were there, three came from the nested folder and one from the root. They stand
  // at 0 to 4, 5 to 7 and 8.
  ASSERT_EQ(playlist.size(), 9u);
  EXPECT_EQ(FileNames(playlist)[5], "deep.wav");
  // x.mp3 and y.mp3 don't exist, yet they get the same Path as deep.wav, since it comes from the
  // current folder and not from the file.
  for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(playlist[i].Path, nested + "/");
  EXPECT_NEAR(playlist[5].Time, 1500, 60);
  EXPECT_EQ(playlist[8].Path, "/");
  EXPECT_EQ(playlist[8].FileName, "no-such-file.mp3");
}

// A folder brings the music inside it in natural order, a playlist file the files it lists,
// and one box tells what was added and what was left out.
TEST_F(PutFilesTest, FoldersAndPlaylistFilesBringTheirMusicWithOneSummary) {
  for (const char* name : {"album/10.wav", "album/2.wav", "album/1.wav", "album/sub/b.wav"}) {
    std::filesystem::create_directories(std::filesystem::path(Folder / name).parent_path());
    std::filesystem::copy_file(Tone, Folder / name);
  }
  std::ofstream(Folder / "album/cover.jpg") << "\xFF\xD8\xFF";
  std::ofstream(Folder / "album/text.mp3") << "this is not audio";
  std::ofstream(Folder / "bad.mp3") << "this is not audio either";
  // The list holds one good file with title and length, one web address, one missing file, one
  // address whose "%00" decodes to a NUL byte, and the start of the chain of nested lists. Each
  // ends up in a different line of the summary or in the playlist.
  std::ofstream(Folder / "list.m3u") << "#EXTINF:5,Listed\nalbum/2.wav\nhttp://radio.example/\n"
                                        "gone.wav\nfile://" +
                                            Folder / "album/2.wav%00x\n"
                                     << "deep/1.m3u\n";
  for (int i = 1; i <= 64; ++i) {  // with list.m3u a chain of 65 lists: the last is not read
    std::filesystem::create_directories(Folder / "deep");
    // List i names list i + 1. With list.m3u as the first, deep/63.m3u is the 64th and still read,
    // while deep/64.m3u is the 65th. As that one isn't read, the 65.m3u it names is never looked
    // for and doesn't count as missing.
    std::ofstream(Folder / ("deep/" + std::to_string(i) + ".m3u")) << i + 1 << ".m3u\n";
  }
  std::vector<TPluginPanelItem> items = SourceItems({"album", "list.m3u", "bad.mp3"});
  // The attribute is what turns the item into a folder to walk.
  items[0].FindData.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  SetPlaylist(MusicEntries(1));
  {
    CurrentFolderScope here(Folder.path());
    EXPECT_EQ(Put(items), 1);
  }
  const std::vector<TPlaylistEntry> playlist = CurrentPlaylist();
  // After the old entry come the album's own files in number order, then its subfolder, then the
  // file from the list and last the item named directly. album/text.mp3 is left out, but bad.mp3
  // stays because the user picked it by name.
  const std::vector<std::string> names = {
      MusicEntries(1)[0].FileName, "1.wav", "2.wav", "10.wav", "b.wav", "2.wav", "bad.mp3"};
  ASSERT_EQ(FileNames(playlist), names);
  EXPECT_EQ(playlist[4].Path, Folder.path() + "/album/sub/");
  EXPECT_NEAR(playlist[1].Time, 1500, 60);
  EXPECT_EQ(playlist[5].Desc, "Listed");
  // The tone lasts 1.5 seconds, so 5000 shows that a listed title and length are taken as they
  // stand.
  EXPECT_EQ(playlist[5].Time, 5000u);
  EXPECT_EQ(playlist[6].Time, 0u);
  {
    // Unplayable is read from the shared Playlist itself, so the lock is needed.
    std::lock_guard lock(PlayerLock);
    EXPECT_TRUE(Playlist[6].Unplayable);
    EXPECT_FALSE(Playlist[5].Unplayable || Playlist[1].Unplayable);
  }
  const auto boxes = WaitingBoxes();
  ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
  // The first line of the box is its title; the summary starts after it.
  const std::vector<std::string> lines(boxes[0].Lines.begin() + 1, boxes[0].Lines.end());
  // Six were added to the one already there, making seven. "1 twice" is album/2.wav, which came
  // with the folder and again with the list; it is counted but still added. The NUL in a name is
  // shown as a visible sign.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"6 added", "1 twice", "2 not read: 2.wav␀x, text.mp3",
                                      "1 not music: cover.jpg", "1 missing: gone.wav",
                                      "1 too deep: 64.m3u", "1 addresses: http://radio.example/"}));
}

// A length a playlist file gives is stale once the file is read for its title: the file's
// own length wins.
TEST_F(PutFilesTest, ALengthReadFromTheFileWinsOverTheListedOne) {
  // The title after the comma is empty, so the file has to be read for it. The listed 126 seconds
  // would give 126000, far from the 1500 expected.
  std::ofstream(Folder / "list.m3u") << "#EXTINF:126,\ntone.wav\n";
  {
    CurrentFolderScope here(Folder.path());
    ASSERT_EQ(Put(SourceItems({"list.m3u"})), 1);
  }
  const std::vector<TPlaylistEntry> playlist = CurrentPlaylist();
  ASSERT_EQ(playlist.size(), 1u);
  EXPECT_NEAR(playlist[0].Time, 1500, 60);
}

// A name holding a NUL byte (a remote add's path, or a "%00" in an address of a playlist file)
// names the file before the byte to the system: it never joins the list.
TEST_F(PutFilesTest, ANameHoldingANulNeverJoins) {
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    // The lock covers fetching the pointer; CollectMusic is then called without holding it.
    system = FmodSystem;
  }
  // The length is given because a plain literal would end at the NUL: 8 bytes of "tone.wav", the
  // NUL and 4 of ".mp3" make 13. With the slash in front, the expected name below has 14.
  const TAddOutcome outcome =
      CollectMusic(system, Folder.path() + "/", {{std::string("tone.wav\0.mp3", 13), false}});
  EXPECT_TRUE(outcome.Entries.empty());
  EXPECT_EQ(outcome.NotRead,
            std::vector<std::string>{Folder.path() + std::string("/tone.wav\0.mp3", 14)});
  EXPECT_EQ(AddSummaryText(outcome), "0 added\n1 not read: tone.wav␀.mp3");
}

// Each count of the summary takes the form of its language: one, few or many in Russian, one
// or other in English.
TEST_F(PlaylistFixture, TheSummarySaysEachCountInItsForm) {
  std::vector<std::string> texts = PlaylistFixtureMessages();
  // These places of the message list hold the summary's lines. Braces offer the forms of a word:
  // three for the Russian lines, two for the English ones.
  texts[27] = "В список {добавлена|добавлены|добавлено} %1 {запись|записи|записей}.";
  texts[28] = "%1 из них уже {была|были|были} в списке.";
  texts[29] = "Не удалось прочитать %1 {файл|файла|файлов}: %2";
  texts[30] = "%1 {folder|folders} could not be opened: %2";
  texts[31] = "%1 {file|files} named in playlist files {was|were} not found: %2";
  Host.SetMessages(texts);
  TAddOutcome outcome;
  // The entries can stay blank, as the summary needs their count. 21 takes the Russian form for
  // one, the 2 duplicates the form for few and the 5 unread files the form for many. Of five
  // names, three are shown and an ellipsis stands for the rest.
  outcome.Entries.resize(21);
  outcome.Duplicates = 2;
  outcome.NotRead = {"/a.txt", "/b.txt", "/c.txt", "/d.txt", "/e.txt"};
  outcome.FoldersUnread = {"/x"};
  outcome.Missing = {"/m.wav", "/n.wav"};
  EXPECT_EQ(AddSummaryText(outcome),
            "В список добавлена 21 запись.\n"
            "2 из них уже были в списке.\n"
            "Не удалось прочитать 5 файлов: a.txt, b.txt, c.txt, …\n"
            "1 folder could not be opened: x\n"
            "2 files named in playlist files were not found: m.wav, n.wav");
}

// Told to stop during the walk, an add ends with nothing read; told to stop during the
// reading, it ends with what the readers had started.
TEST_F(PutFilesTest, AnAddStopsWhenToldTo) {
  for (int i = 1; i <= 10; ++i) {
    std::filesystem::create_directories(Folder / "many");
    std::filesystem::copy_file(Tone, Folder / ("many/" + std::to_string(i) + ".wav"));
  }
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
  }
  // The function answers whether to go on: with 1, it says stop as soon as one file has been
  // looked at.
  const auto atWalk = [](std::size_t Looked) {
    return [Looked](const TAddProgress& Progress) { return Progress.Looked < Looked; };
  };
  const auto atRead = [](std::size_t Read) {
    return [Read](const TAddProgress& Progress) {
      // Total is 0 while the folder is still being walked, so this one lets the walk finish and
      // can stop the add once the reading has begun.
      return Progress.Total == 0 || Progress.Read < Read;
    };
  };
  struct TCase {
    TAddGoing Going;
    bool Stopped;
    std::size_t MostEntries;
  };
  // Stopping the walk must leave no entries. For a stop during the reading just an upper bound is
  // given, as how many files the readers have started depends on timing. An empty function never
  // stops the add, so the last case must bring all ten.
  const TCase cases[] = {{atWalk(1), true, 0}, {atRead(1), true, 10}, {{}, false, 10}};
  for (const TCase& c : cases) {
    const TAddOutcome outcome =
        CollectMusic(system, Folder.path() + "/", {{"many", true}}, c.Going);
    EXPECT_EQ(outcome.Stopped, c.Stopped);
    EXPECT_LE(outcome.Entries.size(), c.MostEntries);
    if (!c.Stopped) {
      EXPECT_EQ(outcome.Entries.size(), 10u);
    }
  }
}

// The playlist written as an extended M3U file loads back into the same list here, and every
// entry it names is a file another player's tools read.
TEST_F(PutFilesTest, AWrittenPlaylistFileLoadsBackAsTheSameList) {
  // The comma in the artist matters because "#EXTINF" separates length and title with one: the
  // title must be taken from the first comma on.
  ASSERT_TRUE(
      encodeAudio(Tone, Folder / "tagged.flac", tagArguments("Артист, и запятая", "Title")));
  std::filesystem::create_directories(Folder / "sub");
  // A line starting with "#" is a comment in an M3U file, so this name tests that the writer keeps
  // it from being read as one.
  std::filesystem::copy_file(Tone, Folder / "sub/#2 tone.wav");
  {
    CurrentFolderScope here(Folder.path());
    ASSERT_EQ(Put(SourceItems({"tagged.flac", "tone.wav"})), 1);
  }
  {
    // A second add from the subfolder gives this entry another Path, so the list has to name a
    // file below its own folder.
    CurrentFolderScope here(Folder / "sub");
    ASSERT_EQ(Put(SourceItems({"#2 tone.wav"})), 1);
  }
  const std::vector<TPlaylistEntry> written = CurrentPlaylist();
  ASSERT_EQ(written.size(), 3u);
  ASSERT_TRUE(WritePlaylistTo(Folder / "list.m3u8").ok());

  // Emptied, so that what is compared below can come from the written file alone.
  SetPlaylist({});
  {
    CurrentFolderScope here("/");
    // From the root, the list's full name without its first slash is a relative name. The current
    // folder is then not the list's folder, so entries resolved against the wrong one would not be
    // found.
    ASSERT_EQ(Put(SourceItems({(Folder / "list.m3u8").substr(1)})), 1);
  }
  EXPECT_EQ(CurrentPlaylist(), written);

  std::ifstream list(Folder / "list.m3u8");
  std::size_t entries = 0;
  for (std::string line; std::getline(list, line);) {
    // Blank lines and lines starting with "#" name no file.
    if (line.empty() || line.front() == '#') continue;
    const std::string name = line.front() == '/' ? line : Folder / line;
    // ffprobe ends with status 0 when it can open the file, so another program's view is tested
    // and not just this code reading its own output.
    EXPECT_TRUE(runProgram({"ffprobe", "-v", "error", "-i", name})) << line;
    ++entries;
  }
  // Without the count, a list naming no files would pass the loop above unnoticed.
  EXPECT_EQ(entries, 3u);
}

TEST_F(PutFilesTest, MovingIsRefusedWithAWarning) {
  SetPlaylist(MusicEntries(2));
  // The refusal doesn't depend on the items: no item, one and several give the same single box.
  // The calls are cleared each round so that the count of boxes starts from nothing.
  for (const std::size_t count : {0u, 1u, 3u}) {
    Host.ClearCalls();
    CurrentFolderScope here(Folder.path());
    EXPECT_EQ(Put(SourceItems(std::vector<std::string>(count, "tone.wav")), 1), 0);
    const auto boxes = Host.MessageCalls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Flags, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK);
    EXPECT_EQ(boxes[0].HelpTopic, "PanelCantMove");
    EXPECT_EQ(boxes[0].Lines, (std::vector<std::string>{"Lirovanto 0.46", "Cannot move"}));
    EXPECT_EQ(boxes[0].ItemsNumber, 0);
    // No buttons are passed, as FMSG_MB_OK in the flags asks the host for its own.
    EXPECT_EQ(boxes[0].ButtonsNumber, 0);
  }
  auto items = SourceItems({"tone.wav"});
  // A handle that is not the playlist's is turned down even for a plain copy, and the list stays
  // as it was through both kinds of refusal.
  EXPECT_EQ(PutFiles(0x1234, items.data(), 1, 0, 0), 0);
  EXPECT_EQ(CurrentPlaylist(), MusicEntries(2));
}

// DeleteFiles: which entries stay, where PlaylistIndex and the cursor go.
struct TDeleteCase {
  const char* Name;
  int Count;
  // Index counts entries from 0, with -1 for none chosen. Cursor is a panel row, where row 1 is
  // the first entry, as in the numbers to delete.
  std::int32_t Index, Cursor;
  std::vector<std::uint32_t> Delete;
  std::vector<std::string> Kept;
  // In the cases below, the new index is the old one less the removed entries before it, and the
  // new cursor is the old row less the removed numbers up to it. Example: index 3 and cursor 4
  // with 2 and 4 deleted. One removed entry lies before index 3, which gives 2; both numbers are
  // at most 4, which gives 2.
  std::int32_t NewIndex, NewCursor;
};

// GoogleTest calls this to show a case in its messages; without it, the struct would be printed as
// raw bytes.
void PrintTo(const TDeleteCase& Case, std::ostream* os) { *os << Case.Name; }

class DeleteFilesTest : public PlaylistFixture, public testing::WithParamInterface<TDeleteCase> {};

TEST_P(DeleteFilesTest, RemovesTheNamedEntriesOnly) {
  const TDeleteCase& c = GetParam();
  std::vector<TPlaylistEntry> entries = MusicEntries(c.Count);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Path and Time differ from entry to entry, so a deletion that shifts one field but not
    // another shows up in the comparison below.
    entries[i].Path = "/folder" + std::to_string(i) + "/";
    entries[i].Time = 1000 * static_cast<std::uint32_t>(i);
  }
  SetPlaylist(entries, c.Index);
  TPanelInfo info{};
  info.ItemsNumber = c.Count;
  info.CurrentItem = c.Cursor;
  // The top row is not 0, so the check of the redraw can tell that it was carried over.
  info.TopPanelItem = 1;
  Host.SetPanelInfo(PLUGIN_HANDLE, info);

  auto items = NumberedItems(c.Delete);
  EXPECT_EQ(DeleteFiles(PLUGIN_HANDLE, items.data(), static_cast<int32_t>(items.size()), 0), 1);

  const std::vector<TPlaylistEntry> playlist = CurrentPlaylist();
  EXPECT_EQ(FileNames(playlist), c.Kept);
  for (const TPlaylistEntry& entry : playlist) {
    // Names count from 1: "T3" gives 3 - 1 = 2, its place in the original list.
    const std::size_t was = std::stoul(entry.FileName.substr(1)) - 1;
    EXPECT_EQ(entry, entries[was]) << "each kept entry keeps its own fields";
  }
  EXPECT_EQ(CurrentIndex(), c.NewIndex);
  // The calls on the playlist panel (the monitor's status line asks about the active panel).
  auto calls = Host.ControlCalls();
  std::erase_if(calls, [](const auto& call) { return call.hPlugin != PLUGIN_HANDLE; });
  // ASSERT, since the lines below index both calls. The panel's state is asked for first, because
  // the new cursor is worked out from it.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Command, FCTL_GETPANELSHORTINFO);
  EXPECT_EQ(calls[1].Command, FCTL_REDRAWPANEL);
  EXPECT_EQ(calls[1].hPlugin, PLUGIN_HANDLE);
  ASSERT_TRUE(calls[1].Redraw.has_value());
  EXPECT_EQ(calls[1].Redraw->CurrentItem, c.NewCursor);
  EXPECT_EQ(calls[1].Redraw->TopPanelItem, 1);

  // The list in memory is emptied first, so that the comparison can't succeed with what was left
  // there.
  SetPlaylist({});
  LoadPlaylist();
  EXPECT_EQ(CurrentPlaylist(), playlist) << "the shorter list was saved";
}

// The cases cover the current entry being deleted, also as the last one (the index then stays at
// 2, just past the end), an emptied list, and numbers that repeat or name nothing. Of {2, 2, 0, 5,
// 99, 4294967295} with four entries, 2 counts once and the others are ignored. The names also
// become part of the test names, so they may hold letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteFilesTest,
    testing::Values(TDeleteCase{"TwoOfFive", 5, 3, 4, {2, 4}, {"T1", "T3", "T5"}, 2, 2},
                    TDeleteCase{"TheCurrentLast", 3, 2, 2, {3}, {"T1", "T2"}, 2, 2},
                    TDeleteCase{"Everything", 3, 2, 1, {1, 2, 3}, {}, 0, 0},
                    TDeleteCase{"EverythingNoneChosen", 3, -1, 0, {3, 1, 2}, {}, -1, 0},
                    TDeleteCase{"DuplicatesAndStrangers",
                                4,
                                3,
                                3,
                                {2, 2, 0, 5, 99, 4294967295u},
                                {"T1", "T3", "T4"},
                                2,
                                2},
                    TDeleteCase{"NothingNamed", 2, 1, 1, {7}, {"T1", "T2"}, 1, 1}),
    [](const testing::TestParamInfo<TDeleteCase>& param) { return param.param.Name; });

TEST_F(PlaylistFixture, AnEntryWithAnEmptyFileNameIsNotTakenForARemovedOne) {
  // The middle entry is valid though its name is empty: a deletion that marked removed entries by
  // blanking their names would lose it as well.
  SetPlaylist({MusicEntry("A"), {"/music/", "", "hand-edited", 0}, MusicEntry("C")}, 2);
  auto items = NumberedItems({1});
  EXPECT_EQ(DeleteFiles(PLUGIN_HANDLE, items.data(), 1, 0), 1);
  EXPECT_EQ(FileNames(CurrentPlaylist()), (std::vector<std::string>{"", "C"}));
  // One entry before the current one is gone, so 2 becomes 1 and still points at "C".
  EXPECT_EQ(CurrentIndex(), 1);
  EXPECT_EQ(DeleteFiles(0x1234, items.data(), 1, 0), 0);
  EXPECT_EQ(CurrentPlaylist().size(), 2u);
}

// The monitor thread's view: while the main thread adds, deletes and reloads, a reader under
// PlayerLock always sees the index and the array agree with one finished step.
TEST_F(PlaylistFixture, EditsAreWholeStepsForAReaderUnderTheLock) {
  // Both threads touch these two, so they are atomic; the playlist itself is guarded by
  // PlayerLock.
  std::atomic<bool> stop{false};
  std::atomic<long> torn{0};
  std::thread reader([&] {
    while (!stop) {
      std::lock_guard lock(PlayerLock);
      for (const TPlaylistEntry& entry : Playlist) {
        // The adds run in "/" with names that are not empty, so a finished entry fails neither
        // test.
        if (entry.FileName.empty() || entry.Path != "/") ++torn;
      }
    }
  });
  CurrentFolderScope here("/");
  for (int round = 0; round < 30; ++round) {
    Put(SourceItems({"a", "b", "c"}));
    // The round adds three entries and deletes the first and third of the whole list, a gain of
    // one. Round one goes from a, b, c to b; round two from b, a, b, c to a, c. Thirty rounds
    // leave thirty entries.
    auto items = NumberedItems({1, 3});
    DeleteFiles(PLUGIN_HANDLE, items.data(), 2, 0);
    LoadPlaylist();
  }
  // The reader must be told to stop and joined before the checks: destroying a thread that is
  // still joinable ends the program.
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(CurrentPlaylist().size(), 30u);
}
