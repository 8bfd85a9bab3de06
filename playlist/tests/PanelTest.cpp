// PanelTest.cpp: the playlist panel: items and their column texts, Compare and Enter.
#include <cstdlib>
#include <cstring>
#include <thread>

#include "FarKeys.h"
#include "PlaylistFixture.h"
#include "playlist/PanelItems.h"
#include "testsupport/AudioFiles.h"
#include "testsupport/ScratchFolder.h"

using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::ScratchFolder;

using PanelTest = PlaylistFixture;

// Drives the panel through the calls the host makes: GetFindData builds the item block with its
// column texts, Compare orders the items, and ProcessKey acts on the one under the cursor. Tests
// first fill the shared playlist through SetPlaylist, which holds PlayerLock, and then call the
// plugin as the host would. NumberOfLinks ties both sides together: it carries the entry's number
// counted from 1, so an item finds its entry even when the panel shows another order. A block that
// GetFindData filled goes back to FreeFindData with the same pointer and count.
TEST(PanelTextTest, NumberAndTimeColumns) {
  // Numbers are padded on the left to three characters and longer ones are kept whole: 42 becomes
  // " 42", 1234 stays "1234".
  const std::pair<std::uint32_t, const char*> numbers[] = {
      {1, "  1"}, {42, " 42"}, {123, "123"}, {1234, "1234"}, {100000, "100000"}};
  for (const auto& [number, text] : numbers) EXPECT_EQ(PanelNumberText(number), text) << number;
  // The mark comes after the padded number and does not use up its padding, so a marked 3 takes
  // four characters.
  EXPECT_EQ(PanelNumberText(3, TEntryMark::emPlaying), "  3\u25BA");
  EXPECT_EQ(PanelNumberText(3, TEntryMark::emPaused), "  3\u2016");
  EXPECT_EQ(PanelNumberText(1234, TEntryMark::emPlaying), "1234\u25BA");

  // Milliseconds are cut, not rounded, and minutes never turn into hours: 7509000 ms is 7509 s,
  // which is 125 * 60 + 9, so "125:09". The last case is the largest 32-bit value.
  const std::pair<std::uint32_t, const char*> times[] = {
      {0, " 0:00"},      {999, " 0:00"},    {59999, " 0:59"},    {187000, " 3:07"},
      {187999, " 3:07"}, {754000, "12:34"}, {7509000, "125:09"}, {4294967295u, "71582:47"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(PanelTimeText(ms), text) << ms;
}

// The number column is as wide as the last entry's number and the mark after it, four
// characters at least: entry 10,000 is never cut to "1000".
TEST_F(PanelTest, TheNumberColumnFitsTheHighestNumber) {
  // The first width is the digits of the count plus one for the mark, and at least 4: 999 gives 3
  // + 1 = 4, 1000 gives 4 + 1 = 5.
  const std::pair<int, const char*> cases[] = {{0, "4,0,5"},     {999, "4,0,5"},
                                               {1000, "5,0,5"},  {9999, "5,0,5"},
                                               {10000, "6,0,5"}, {100000, "7,0,5"}};
  for (const auto& [count, widths] : cases) {
    SetPlaylist(MusicEntries(count));
    TOpenPluginInfo info{};
    GetOpenPluginInfo(PLUGIN_HANDLE, &info);
    ASSERT_EQ(info.PanelModesNumber, 1);
    EXPECT_STREQ(info.PanelModesArray[0].ColumnWidths, widths) << count << " entries";
    // An empty playlist has no last item, and items[got - 1] below would read before the block.
    if (count == 0) continue;
    TPluginPanelItem* items = nullptr;
    int32_t got = 0;
    ASSERT_EQ(GetFindData(PLUGIN_HANDLE, &items, &got, 0), 1);
    // The last item has the longest number. atoi stops at the first comma, so "5,0,5" is read as
    // 5. strlen counts bytes, which equals characters here because nothing plays and the text has
    // no mark.
    EXPECT_LE(std::strlen(items[got - 1].CustomColumnData[0]),
              static_cast<std::size_t>(std::atoi(widths)))
        << count << " entries";
    FreeFindData(PLUGIN_HANDLE, items, got);
  }
}

TEST_F(PanelTest, ItemsCarryNumberTitleAndTime) {
  SetPlaylist({{"/music/", "one.mp3", "", 187000}, {"/x/", "two.ogg", "Artist - Song", 59999}});
  TPluginPanelItem* items = nullptr;
  // Starting at -1 shows that GetFindData itself wrote the count.
  int32_t count = -1;
  ASSERT_EQ(GetFindData(PLUGIN_HANDLE, &items, &count, 0), 1);
  ASSERT_EQ(count, 2);

  const TPluginPanelItem& first = items[0];
  EXPECT_EQ(first.FindData.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_STREQ(first.FindData.cFileName, "one.mp3");
  // An exact match, so PPIF_CURRENT must be absent too: SetPlaylist left the index at -1 and no
  // entry is current.
  EXPECT_EQ(first.Flags, PPIF_PROCESSDESCR);
  EXPECT_EQ(first.NumberOfLinks, 1u);
  EXPECT_EQ(first.Description, nullptr) << "an empty title gives no description";
  // Stops the test here if the columns are missing, since the next lines index into them.
  ASSERT_EQ(first.CustomColumnNumber, 2);
  EXPECT_STREQ(first.CustomColumnData[0], "  1");
  EXPECT_STREQ(first.CustomColumnData[1], " 3:07");
  EXPECT_EQ(first.Owner, nullptr);
  EXPECT_EQ(first.FindData.nFileSizeLow, 0u);
  EXPECT_EQ(first.UserData, 0u);

  EXPECT_EQ(items[1].NumberOfLinks, 2u);
  EXPECT_STREQ(items[1].Description, "Artist - Song");
  EXPECT_STREQ(items[1].CustomColumnData[0], "  2");
  EXPECT_STREQ(items[1].CustomColumnData[1], " 0:59");
  // The block is released before the same pointer is filled again below.
  FreeFindData(PLUGIN_HANDLE, items, count);

  // An entry that could not be opened when it was added says so in its time column.
  TPlaylistEntry unplayable{"/x/", "notes.txt", "notes.txt", 0};
  // Without this flag a time of 0 would read " 0:00", as for a very short track.
  unplayable.Unplayable = true;
  SetPlaylist({unplayable});
  ASSERT_EQ(GetFindData(PLUGIN_HANDLE, &items, &count, 0), 1);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(items[0].CustomColumnData[1], "--:--");
  FreeFindData(PLUGIN_HANDLE, items, count);
}

TEST_F(PanelTest, LongFileNamesAreCutAtACharacterBoundaryAndTerminated) {
  // 258 ASCII bytes, then two-byte characters: the cut falls inside the first of them.
  const std::string name = std::string(258, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9";
  SetPlaylist({MusicEntry(name), MusicEntry(std::string(400, 'b'))});
  TPluginPanelItem* items = nullptr;
  int32_t count = 0;
  ASSERT_EQ(GetFindData(PLUGIN_HANDLE, &items, &count, 0), 1);
  // The field holds 259 bytes and a terminator. Byte 259 of this name is \xc3, the first half of a
  // character, so it is dropped as well and 258 bytes remain.
  EXPECT_EQ(std::string(items[0].FindData.cFileName), std::string(258, 'a'));
  // With one-byte characters the cut needs no step back, and all 259 bytes are used.
  EXPECT_EQ(std::string(items[1].FindData.cFileName), std::string(259, 'b'));
  EXPECT_EQ(items[1].FindData.cFileName[FAR_MAX_PATH - 1], '\0');
  FreeFindData(PLUGIN_HANDLE, items, count);
}

TEST_F(PanelTest, EmptyPlaylistAndForeignHandle) {
  SetPlaylist({});
  TPluginPanelItem* items = nullptr;
  int32_t count = -1;
  // An empty playlist is a success with zero items, not a failure.
  EXPECT_EQ(GetFindData(PLUGIN_HANDLE, &items, &count, OPM_FIND), 1);
  EXPECT_EQ(count, 0);
  FreeFindData(PLUGIN_HANDLE, items, count);

  SetPlaylist(MusicEntries(3));
  // The address of marker and the count -7 are recognisable values: finding them unchanged shows
  // that a call with a foreign handle writes to neither output.
  TPluginPanelItem marker{};
  items = &marker;
  count = -7;
  EXPECT_EQ(GetFindData(0x1234, &items, &count, 0), 0);
  EXPECT_EQ(items, &marker);
  EXPECT_EQ(count, -7);
}

TEST_F(PanelTest, CompareByNameFollowsThePlaylistOrder) {
  TPluginPanelItem three{}, seven{};
  three.NumberOfLinks = 3;
  seven.NumberOfLinks = 7;
  struct TCase {
    const TPluginPanelItem* a;
    const TPluginPanelItem* b;
    uint32_t Mode;
    int32_t Result;
  };
  // Only SM_NAME is decided by the plugin; for other modes -2 leaves the sorting to the host.
  // Equal numbers give 1, not 0, so in these cases 0 is left to the foreign handle checked below.
  const TCase cases[] = {
      {&three, &seven, SM_NAME, -1}, {&seven, &three, SM_NAME, 1},
      {&three, &three, SM_NAME, 1},  {&three, &seven, SM_DESCR, -2},
      {&three, &seven, SM_SIZE, -2}, {&three, &seven, SM_UNSORTED, -2},
      {&three, &seven, 99, -2},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Compare(PLUGIN_HANDLE, c.a, c.b, c.Mode), c.Result)
        << c.a->NumberOfLinks << " vs " << c.b->NumberOfLinks << ", mode " << c.Mode;
  }
  EXPECT_EQ(Compare(0x1234, &three, &seven, SM_NAME), 0);
}

// Enter plays the entry under the cursor, with real files through the sound library.
class EnterTest : public PlaylistFixture {
 protected:
  // The checks are EXPECT because the ASSERT macros return from the function, which a constructor
  // does not allow. Items mirrors the playlist: item 0 stands for entry 1, item 1 for entry 2.
  EnterTest() {
    EXPECT_TRUE(makeTone(Folder / "a.wav", {3}));
    EXPECT_TRUE(makeTone(Folder / "b.wav", {3}));
    SetPlaylist({{Folder.path() + "/", "a.wav", "Track A", 3000},
                 {Folder.path() + "/", "b.wav", "Track B", 3000}});
    Items[0].NumberOfLinks = 1;
    Items[1].NumberOfLinks = 2;
  }
  // Runs before the members are destroyed, so playback stops while Folder and its sound files
  // still exist.
  ~EnterTest() override { PlayerStop(); }

  // Sets what the plugin gets when it asks for the panel's state, so it has to come before
  // ProcessKey. Item is not checked against ItemsNumber, which lets tests put the cursor outside
  // the list.
  void CursorOn(int32_t Item, int32_t ItemsNumber = 2) {
    TPanelInfo info{};
    info.PanelItems = ItemsNumber > 0 ? Items : nullptr;
    info.ItemsNumber = ItemsNumber;
    info.CurrentItem = Item;
    Host.SetPanelInfo(PLUGIN_HANDLE, info);
  }

  // Returns a copy made under PlayerLock, so the caller compares it without holding the lock.
  static std::string Title() {
    std::lock_guard lock(PlayerLock);
    return PlayingTitle;
  }
  static bool IsPlaying() {
    std::lock_guard lock(PlayerLock);
    return Playing;
  }

  ScratchFolder Folder{"playlist"};
  TPluginPanelItem Items[2] = {};
};

TEST_F(EnterTest, PlainEnterPlaysTheItemUnderTheCursor) {
  CursorOn(1);
  EXPECT_EQ(ProcessKey(PLUGIN_HANDLE, KEY_ENTER, 0), 1);
  // Item 1 carries number 2, which is playlist index 1.
  EXPECT_EQ(CurrentIndex(), 1);
  EXPECT_TRUE(IsPlaying());
  EXPECT_EQ(Title(), "Track B");

  CursorOn(0);  // while B plays
  EXPECT_EQ(ProcessKey(PLUGIN_HANDLE, KEY_ENTER, 0), 1);
  // No stop comes between the two keys: Enter alone switches from B to A.
  EXPECT_EQ(CurrentIndex(), 0);
  EXPECT_TRUE(IsPlaying());
  EXPECT_EQ(Title(), "Track A");
  EXPECT_TRUE(Host.MessageCalls().empty()) << BoxTexts();
}

// The playing entry carries a mark in the number column that shows the pause; Ctrl+G puts the
// cursor on it wherever the panel shows it, and Ctrl+P moves the playback mode on.
TEST_F(EnterTest, ThePlayingEntryIsMarkedAndCtrlGFindsIt) {
  // Fetches a new block on each call, because the mark is part of the text stored in the items.
  // The texts are copied into strings before the block is released.
  const auto numberColumns = [] {
    TPluginPanelItem* items = nullptr;
    int32_t count = 0;
    EXPECT_EQ(GetFindData(PLUGIN_HANDLE, &items, &count, 0), 1);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) texts.emplace_back(items[i].CustomColumnData[0]);
    FreeFindData(PLUGIN_HANDLE, items, count);
    return texts;
  };
  EXPECT_EQ(numberColumns(), (std::vector<std::string>{"  1", "  2"}));
  CursorOn(1);
  ASSERT_EQ(ProcessKey(PLUGIN_HANDLE, KEY_ENTER, 0), 1);
  EXPECT_EQ(numberColumns(), (std::vector<std::string>{"  1", "  2\u25BA"}));
  PlayerPauseUnpause();
  EXPECT_EQ(numberColumns(), (std::vector<std::string>{"  1", "  2\u2016"}));
  PlayerStop();
  EXPECT_EQ(numberColumns(), (std::vector<std::string>{"  1", "  2"}));

  // Now item 0 carries number 2. Ctrl+G has to search for the number: using playlist index 1 as
  // the panel position would leave the cursor on entry 1.
  std::swap(Items[0], Items[1]);  // the panel shows entry 2 first
  CursorOn(1);
  // Forgets earlier redraws, which could otherwise pass for the one Ctrl+G asks for.
  Host.ClearCalls();
  EXPECT_EQ(ProcessKey(PLUGIN_HANDLE, 'G', PKF_CONTROL), 1);
  const auto controls = Host.ControlCalls();
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls.back().Command, FCTL_REDRAWPANEL);
  ASSERT_TRUE(controls.back().Redraw.has_value());
  EXPECT_EQ(controls.back().Redraw->CurrentItem, 0);

  // Only a change is checked, so the test does not depend on the order of the modes.
  const TPlayMode before = PlayerGetMode();
  EXPECT_EQ(ProcessKey(PLUGIN_HANDLE, 'P', PKF_CONTROL), 1);
  EXPECT_NE(PlayerGetMode(), before);
}

// A resume point brought back at start shows its entry paused, and the panel's cursor starts on
// the current entry; with nothing to resume from, the entry is current but not marked.
TEST_F(EnterTest, TheResumeEntryIsMarkedPausedAndTheCursorStartsOnIt) {
  // Pairs each number text with whether the item is the current one. The flag is masked out
  // because Flags holds other bits too.
  const auto items = [] {
    TPluginPanelItem* block = nullptr;
    int32_t count = 0;
    EXPECT_EQ(GetFindData(PLUGIN_HANDLE, &block, &count, 0), 1);
    std::vector<std::pair<std::string, bool>> shown;
    for (int32_t i = 0; i < count; ++i) {
      shown.emplace_back(block[i].CustomColumnData[0], (block[i].Flags & PPIF_CURRENT) != 0);
    }
    FreeFindData(PLUGIN_HANDLE, block, count);
    return shown;
  };
  using TShown = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(items(), (TShown{{"  1", false}, {"  2", false}}));
  // Index 1 with a position of 1500 makes entry 2 current and paused, though nothing was played in
  // this test.
  PlayerResume({Folder.path() + "/b.wav", 1, 1500}, false);
  EXPECT_EQ(items(), (TShown{{"  1", false}, {"  2\u2016", true}}));
  // Position 0 leaves nothing to resume: entry 1 becomes current without a mark, and entry 2 loses
  // both its mark and its flag.
  PlayerResume({Folder.path() + "/a.wav", 0, 0}, false);
  EXPECT_EQ(items(), (TShown{{"  1", true}, {"  2", false}}));
}

TEST_F(EnterTest, OtherKeysAndModifiersAreLeftToTheHost) {
  CursorOn(1);
  // Near misses of the handled keys: Enter with modifiers, and G and P without Ctrl. A result of 0
  // leaves the key to the host.
  const std::pair<int32_t, uint32_t> keys[] = {{KEY_ENTER, PKF_SHIFT},
                                               {KEY_ENTER, PKF_CONTROL},
                                               {KEY_ENTER, PKF_ALT},
                                               {KEY_ENTER, PKF_CONTROL | PKF_SHIFT},
                                               {'a', 0},
                                               {'G', 0},
                                               {'P', PKF_ALT},
                                               {KEY_F8, 0}};
  for (const auto& [key, state] : keys) {
    EXPECT_EQ(ProcessKey(PLUGIN_HANDLE, key, state), 0) << key << " " << state;
  }
  EXPECT_EQ(ProcessKey(0x1234, KEY_ENTER, 0), 0);
  // The cursor was on a valid item all along, so only the check of key and handle kept the entry
  // from playing.
  EXPECT_EQ(CurrentIndex(), -1);
  EXPECT_FALSE(IsPlaying());
  // The monitor draws the status line meanwhile; the keys themselves query no panel.
  for (const auto& call : Host.ControlCalls()) {
    EXPECT_NE(call.Command, FCTL_GETPANELINFO) << "no panel query for keys the plugin ignores";
  }
}

TEST_F(EnterTest, WithoutAnItemUnderTheCursorNothingPlays) {
  // An empty panel with a null item array, a cursor one past the end, and one before the start.
  // Enter still returns 1, so the host does not act on the key itself.
  for (const auto& [item, itemsNumber] : {std::pair{0, 0}, std::pair{2, 2}, std::pair{-1, 2}}) {
    CursorOn(item, itemsNumber);
    EXPECT_EQ(ProcessKey(PLUGIN_HANDLE, KEY_ENTER, 0), 1) << item << " of " << itemsNumber;
  }
  EXPECT_EQ(CurrentIndex(), -1);
  EXPECT_FALSE(IsPlaying());
}
