// StorageTest.cpp: the playlist's registry form: value names, clean-up of longer lists,
// loading up to the first incomplete group, repairs, failed saves and a writer killed mid-save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "PlaylistFixture.h"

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
  const std::string trace = TestEnvironment::ReadFile(Env.TraceFile());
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
    EXPECT_EQ(TestEnvironment::ReadFile(database), corrupt) << "a corrupt file is not replaced";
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
