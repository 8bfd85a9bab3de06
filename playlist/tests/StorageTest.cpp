// StorageTest.cpp: the playlist's registry form: value names, clean-up of longer lists,
// loading up to the first incomplete group, repairs, failed saves and a writer killed mid-save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "PlaylistFixture.h"
#include "testsupport/ScratchFolder.h"

using lirovanto::testsupport::CurrentFolderScope;
using lirovanto::testsupport::ScratchFolder;

namespace reg = lirovanto::registry;

using StorageTest = PlaylistFixture;

TEST_F(StorageTest, RoundTripKeepsEveryFieldAndNamesGroupsWithFourColumns) {
  std::vector<TPlaylistEntry> entries = MusicEntries(10001);
  entries[0] = {"/", "a \"quoted\"\nname.mp3", "", 0};
  entries[12] = {"/m\xff\xfe/", "\xc3\xa9t\xc3\xa9.ogg", "Caf\xc3\xa9 \x1b[31m", 2147483647};
  SetPlaylist(entries, 7);
  SavePlaylist();

  const std::map<std::string, std::string> stored = StoredValues();
  EXPECT_EQ(stored.size(), 4u * entries.size());
  for (const int ItemNo : {0, 12, 9999, 10000}) {
    for (const auto& [name, value] : StoredGroup(ItemNo, entries[ItemNo])) {
      ASSERT_EQ(stored.count(name), 1u) << "missing \"" << name << "\"";
      EXPECT_EQ(stored.at(name), value) << name;
    }
  }
  EXPECT_EQ(stored.count("   0 Path"), 1u);
  EXPECT_EQ(stored.count("  12 FileName"), 1u);
  EXPECT_EQ(stored.count("9999 Desc"), 1u);
  EXPECT_EQ(stored.count("10000 Time"), 1u);

  SetPlaylist({MusicEntry("stale")}, 7);
  LoadPlaylist();
  EXPECT_EQ(CurrentPlaylist(), entries);
  EXPECT_EQ(CurrentIndex(), 7) << "loading leaves PlaylistIndex alone";
  LoadPlaylist();
  EXPECT_EQ(CurrentPlaylist().size(), entries.size()) << "a reload never grows the list";
}

// The registry refuses a NUL byte in a string: an entry whose name holds one is left out of
// the save, and a title's becomes a space, so that the others are stored all the same.
TEST_F(StorageTest, OneEntryWithANulByteNeverStopsASave) {
  const std::string nul("\0", 1);
  SetPlaylist({MusicEntry("a"),
               {"/music/", "b" + nul + "c.mp3", "B", 1},
               {"/mu" + nul + "sic/", "c.mp3", "C", 1},
               {"/music/", "d", "D" + nul + "d", 1}});
  SavePlaylist();
  EXPECT_TRUE(WaitingBoxes().empty()) << BoxTexts();
  LoadPlaylist();
  const std::vector<TPlaylistEntry> expected = {MusicEntry("a"), {"/music/", "d", "D d", 1}};
  EXPECT_EQ(CurrentPlaylist(), expected);
}

TEST_F(StorageTest, SavingAShorterListRemovesGroupsUpToTheFirstIncompleteOne) {
  SetPlaylist(MusicEntries(10));
  SavePlaylist();
  // A complete group beyond the gap at 10, and a foreign value: neither is ours to remove.
  WriteStoredValues(StoredGroup(11, MusicEntry("beyond")));
  WriteStoredValues({{"Other", "kept"}});

  SetPlaylist(MusicEntries(3, "N"));
  SavePlaylist();
  std::map<std::string, std::string> expected = {{"Other", "kept"}};
  for (int ItemNo = 0; ItemNo < 3; ++ItemNo) {
    expected.merge(StoredGroup(ItemNo, MusicEntry("N" + std::to_string(ItemNo + 1))));
  }
  expected.merge(StoredGroup(11, MusicEntry("beyond")));
  EXPECT_EQ(StoredValues(), expected);

  SetPlaylist({});
  SavePlaylist();
  EXPECT_EQ(StoredValues().size(), 5u) << "an empty list removes groups 0 to 2 only";
}

TEST_F(StorageTest, LoadingStopsBeforeTheFirstIncompleteGroup) {
  const std::vector<TPlaylistEntry> entries = MusicEntries(7);
  SetPlaylist(entries);
  SavePlaylist();
  {
    reg::Key key;
    ASSERT_EQ(reg::Key::open_for_writing(PlaylistKeyPath, key), reg::Status::ok);
    key.delete_value("   4 Desc");
    ASSERT_EQ(key.close(), reg::Status::ok);
  }
  LoadPlaylist();
  EXPECT_EQ(CurrentPlaylist(), std::vector<TPlaylistEntry>(entries.begin(), entries.begin() + 4));
  EXPECT_EQ(StoredValues().count("   5 Path"), 1u) << "loading changes nothing stored";

  std::string error;
  ASSERT_EQ(reg::delete_key_tree(PlaylistKeyPath, error), reg::Status::ok) << error;
  LoadPlaylist();
  EXPECT_TRUE(CurrentPlaylist().empty()) << "no key: an empty list";
}

// A list written by hand far beyond what a user adds: six-digit group names, all of it loaded
// and shown.
TEST_F(StorageTest, AHundredThousandGroupsWrittenByHandLoadWhole) {
  constexpr int kGroups = 100000;
  {
    reg::Key key;
    ASSERT_EQ(reg::Key::open_for_writing(PlaylistKeyPath, key), reg::Status::ok);
    for (int i = 0; i < kGroups; ++i) {
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "%4d ", i);
      const std::string p = prefix, name = "t" + std::to_string(i) + ".mp3";
      key.write_string(p + "Path", "/m/");
      key.write_string(p + "FileName", name);
      key.write_string(p + "Desc", "Track " + std::to_string(i));
      key.write_dword(p + "Time", static_cast<std::uint32_t>(i));
    }
    ASSERT_EQ(key.close(), reg::Status::ok) << key.error();
  }
  LoadPlaylist();
  const std::vector<TPlaylistEntry> loaded = CurrentPlaylist();
  ASSERT_EQ(loaded.size(), static_cast<std::size_t>(kGroups));
  EXPECT_EQ(loaded.back().FileName, "t99999.mp3");
  EXPECT_EQ(loaded.back().Time, static_cast<std::uint32_t>(kGroups - 1));

  TPluginPanelItem* items = nullptr;
  std::int32_t count = 0;
  ASSERT_EQ(GetFindData(PLUGIN_HANDLE, &items, &count, 0), 1);
  EXPECT_EQ(count, kGroups);
  EXPECT_STREQ(items[kGroups - 1].FindData.cFileName, "t99999.mp3");
  FreeFindData(PLUGIN_HANDLE, items, count);
}

TEST_F(StorageTest, WrongTypesAndNegativeTimesAreRepairedAndTheLoadGoesOn) {
  std::map<std::string, std::string> values;
  for (int ItemNo = 0; ItemNo < 6; ++ItemNo) {
    values.merge(StoredGroup(ItemNo, MusicEntry("T" + std::to_string(ItemNo))));
  }
  values["   1 Path"] = "#5";
  values["   2 FileName"] = "#6";
  values["   3 Desc"] = "#7";
  values["   4 Time"] = "not a number";
  values["   5 Time"] = "#4294967295";  // -1 as a signed number
  WriteStoredValues(values);

  LoadPlaylist();
  const std::vector<TPlaylistEntry> expected = {
      MusicEntry("T0"),
      {"", "T1", "Title of T1", 1000},
      {"/music/", "", "Title of T2", 1000},
      {"/music/", "T3", "T3", 1000},
      {"/music/", "T4", "Title of T4", 0},
      {"/music/", "T5", "Title of T5", 0},
  };
  EXPECT_EQ(CurrentPlaylist(), expected);
  const std::string trace = readFile(Env.TraceFile());
  EXPECT_NE(trace.find("\"   3 Desc\" is not a string"), std::string::npos);
  EXPECT_NE(trace.find("\"   5 Time\" is negative"), std::string::npos);
}

// A registry that cannot be written: the save stores nothing, the user is told why, and the
// stored list stays as it was.
class FailedSaveTest : public StorageTest, public testing::WithParamInterface<const char*> {};

TEST_P(FailedSaveTest, ShowsAWarningAndKeepsTheStoredList) {
  const std::vector<TPlaylistEntry> stored = MusicEntries(4, "old");
  SetPlaylist(stored);
  SavePlaylist();
  const std::string database = Env.Path("registry.db");
  std::string corrupt;
  reg::Key blocker;
  if (std::string(GetParam()) == "locked") {
    // A writer elsewhere holds the file; on this thread a second writer fails at once.
    ASSERT_EQ(reg::Key::open_for_writing("\\Software\\Other", blocker), reg::Status::ok);
  } else {
    reg::release_idle_connections();
    corrupt = std::string(8192, 'x');
    std::ofstream(database, std::ios::binary | std::ios::trunc) << corrupt;
  }
  Host.ClearCalls();
  SetPlaylist(MusicEntries(2, "new"));
  SavePlaylist();

  const auto boxes = Host.MessageCalls();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Flags, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK);
  ASSERT_GE(boxes[0].Lines.size(), 3u);
  EXPECT_EQ(boxes[0].Lines[0], "Lirovanto 0.46");
  EXPECT_EQ(boxes[0].Lines[1], "Cannot save the playlist");
  EXPECT_FALSE(boxes[0].Lines[2].empty()) << "the reason";

  if (!corrupt.empty()) {
    EXPECT_EQ(readFile(database), corrupt) << "a corrupt file is not replaced";
    LoadPlaylist();
    EXPECT_EQ(FileNames(CurrentPlaylist()), FileNames(MusicEntries(2, "new")))
        << "a failed load keeps the list in memory";
    return;
  }
  blocker.close();
  LoadPlaylist();
  EXPECT_EQ(CurrentPlaylist(), stored);
}

INSTANTIATE_TEST_SUITE_P(Registry, FailedSaveTest, testing::Values("locked", "corrupt"));

namespace {

// Overwrites Size bytes of File at Offset with Byte.
void Overwrite(const std::string& File, std::size_t Offset, std::size_t Size, char Byte) {
  std::fstream file(File, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(Offset));
  const std::string bytes(Size, Byte);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Zeroes the database page that holds Marker, so that reading the values on that page fails
// while the key and the values on other pages still read.
void DamagePageHolding(const std::string& File, const std::string& Marker) {
  const std::string bytes = readFile(File);
  const std::size_t at = bytes.find(Marker);
  ASSERT_NE(at, std::string::npos) << Marker;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t pageSize = byte(16) << 8 | byte(17);  // the file header's page size
  Overwrite(File, at / pageSize * pageSize, pageSize, '\0');
}

}  // namespace

// A stored list that cannot be read: one box says so and why, and no save (PutFiles,
// DeleteFiles, ClosePlugin) replaces it with the list in memory, also once the cause is gone.
TEST_F(StorageTest, AListThatCannotBeReadIsReportedAndNeverSavedOver) {
  std::vector<TPlaylistEntry> stored = MusicEntries(3000, "old");
  stored[1500].FileName = "middle-marker.mp3";
  const std::string database = Env.Path("registry.db");
  sqlite3* locker = nullptr;
  const struct {
    const char* Name;
    std::function<void()> Break, Mend;
  } cases[] = {
      {"8 KB overwritten in the middle",
       [&] { Overwrite(database, readFile(database).size() / 2, 8192, 'x'); }, [] {}},
      {"a damaged page in the middle of the list",
       [&] {
         DamagePageHolding(database, "middle-marker.mp3");
         reg::Key key;  // the key opens and the list starts as stored: the load fails later
         std::string path;
         ASSERT_EQ(reg::Key::open_for_reading(PlaylistKeyPath, key), reg::Status::ok);
         ASSERT_EQ(key.read_string("   0 Path", path), reg::Status::ok);
       },
       [] {}},
      {"locked by another connection",
       [&] {
         ASSERT_EQ(sqlite3_open(database.c_str(), &locker), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(locker, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                                nullptr, nullptr),
                   SQLITE_OK);
         reg::set_busy_timeout(std::chrono::milliseconds(50));
       },
       [&] {
         sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr);
         sqlite3_close(locker);
         reg::set_busy_timeout(std::chrono::seconds(5));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    reg::release_idle_connections();  // the next save makes the file anew
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((database + suffix).c_str());
    LoadPlaylist();  // nothing stored is no failure: saves work again
    SetPlaylist(stored);
    SavePlaylist();
    reg::release_idle_connections();  // everything in the file itself, as after a restart
    c.Break();
    const std::string bytes = readFile(database);
    SetPlaylist({});
    Host.ClearCalls();

    EXPECT_EQ(OpenPlugin(OPEN_COMMANDLINE, 0), PLUGIN_HANDLE);
    const auto boxes = Host.MessageCalls();
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].Flags, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK);
    ASSERT_EQ(boxes[0].Lines.size(), 4u) << BoxTexts();
    EXPECT_EQ(boxes[0].Lines[0], "Lirovanto 0.46");
    EXPECT_EQ(boxes[0].Lines[1], "Cannot read the stored playlist");
    EXPECT_FALSE(boxes[0].Lines[2].empty()) << "the reason";
    EXPECT_EQ(boxes[0].Lines[3], "Changes will not be saved");
    c.Mend();

    ScratchFolder folder{"playlist"};
    {
      CurrentFolderScope here(folder.path());
      std::vector<TPluginPanelItem> put(1);
      std::strcpy(put[0].FindData.cFileName, "new.mp3");
      EXPECT_EQ(PutFiles(PLUGIN_HANDLE, put.data(), 1, 0, 0), 1);
    }
    std::vector<TPluginPanelItem> removed(1);
    removed[0].NumberOfLinks = 1;
    EXPECT_EQ(DeleteFiles(PLUGIN_HANDLE, removed.data(), 1, 0), 1);
    ClosePlugin(PLUGIN_HANDLE);
    EXPECT_EQ(WaitingBoxes().size(), 1u) << "no box about saving: " << BoxTexts();
    EXPECT_TRUE(readFile(database) == bytes) << "the stored data is untouched";
  }
  // With the lock gone the stored list loads whole, and saves work again.
  LoadPlaylist();
  EXPECT_EQ(CurrentPlaylist(), stored);
  SetPlaylist(MusicEntries(2, "later"));
  SavePlaylist();
  LoadPlaylist();
  EXPECT_EQ(FileNames(CurrentPlaylist()), FileNames(MusicEntries(2, "later")));
}

// A saving process killed at any moment leaves a list that loads whole: the old or the new.
TEST(KilledSaveTest, LeavesTheOldOrTheNewList) {
  TestEnvironment env;
  const std::vector<TPlaylistEntry> first = MusicEntries(3000, "first");
  const std::vector<TPlaylistEntry> second = MusicEntries(2000, "second");
  SetPlaylist(first);
  SavePlaylist();
  for (const int delayMs : {0, 2, 5, 11, 23, 47, 95}) {
    reg::release_idle_connections();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      for (int round = 0;; ++round) {
        SetPlaylist(round % 2 == 0 ? second : first);
        SavePlaylist();
        if (round == 0 && ::write(ready[1], "x", 1) != 1) ::_exit(1);
      }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    LoadPlaylist();
    const std::vector<TPlaylistEntry> loaded = CurrentPlaylist();
    EXPECT_TRUE(loaded == first || loaded == second)
        << "killed after " << delayMs << " ms: " << loaded.size() << " entries";
  }
  SetPlaylist({});
}
