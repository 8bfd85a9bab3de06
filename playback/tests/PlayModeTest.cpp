// PlayModeTest.cpp: the playback modes: the next entry in each mode, the shuffle's rounds, the
// history of what was heard, and the monitor playing on in each mode and past entries that
// cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "FarColor.h"
#include "PlaybackFixture.h"
#include "testsupport/Wait.h"
#include "playback/PlayHistory.h"
#include "playback/PlayMode.h"
#include "playback/PlayerThread.h"
#include "registry/registry.h"

namespace {

TEST(NextEntryIndexTest, EachModeInEachSituation) {
  struct TCase {
    TPlayMode Mode;
    TAdvance Why;
    std::int32_t Current, Count, Next;
  };
  using M = TPlayMode;
  using A = TAdvance;
  const TCase cases[] = {
      {M::RepeatAll, A::EndOfTrack, 0, 3, 1}, {M::RepeatAll, A::EndOfTrack, 2, 3, 0},
      {M::RepeatAll, A::User, 2, 3, 0},       {M::RepeatAll, A::EndOfTrack, -1, 3, 0},
      {M::RepeatAll, A::EndOfTrack, 5, 3, 0}, {M::RepeatAll, A::EndOfTrack, 0, 0, -1},
      {M::RepeatOne, A::EndOfTrack, 1, 3, 1}, {M::RepeatOne, A::User, 1, 3, 2},
      {M::RepeatOne, A::Skip, 2, 3, 0},       {M::RepeatOne, A::EndOfTrack, 3, 3, 0},
      {M::PlayOnce, A::EndOfTrack, 1, 3, 2},  {M::PlayOnce, A::EndOfTrack, 2, 3, -1},
      {M::PlayOnce, A::Skip, 2, 3, -1},       {M::PlayOnce, A::User, 2, 3, 0},
      {M::PlayOnce, A::EndOfTrack, 4, 3, -1}, {M::PlayOnce, A::EndOfTrack, 0, 1, -1},
  };
  TShuffleRound shuffle;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.Mode) << " " << static_cast<int>(c.Why)
                                    << " " << c.Current << "/" << c.Count);
    EXPECT_EQ(NextEntryIndex(c.Mode, c.Current, c.Count, c.Why, shuffle), c.Next);
  }
}

// Plays Rounds rounds of a shuffled list of Count entries from entry 0, as the engine does:
// each entry chosen is counted as come up.
std::vector<std::int32_t> ShufflePlays(std::uint32_t Seed, std::int32_t Count, int Rounds) {
  TShuffleRound shuffle;
  shuffle.Seed(Seed);
  std::vector<std::int32_t> plays = {0};
  shuffle.Chosen(0, Count);
  while (plays.size() < static_cast<std::size_t>(Count * Rounds)) {
    const std::int32_t next =
        NextEntryIndex(TPlayMode::Shuffle, plays.back(), Count, TAdvance::EndOfTrack, shuffle);
    // Asking again before the entry starts gives the same one.
    EXPECT_EQ(NextEntryIndex(TPlayMode::Shuffle, plays.back(), Count, TAdvance::User, shuffle),
              next);
    shuffle.Chosen(next, Count);
    plays.push_back(next);
  }
  return plays;
}

TEST(ShuffleTest, EveryEntryOncePerRoundANewOrderEachRoundNoRepeatAtTheSeam) {
  for (const std::int32_t count : {2, 3, 7, 40}) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(testing::Message() << count << " entries, seed " << seed);
      const std::vector<std::int32_t> plays = ShufflePlays(seed, count, 4);
      std::set<std::vector<std::int32_t>> orders;
      for (int round = 0; round < 4; ++round) {
        const auto begin = plays.begin() + round * count;
        std::vector<std::int32_t> order(begin, begin + count);
        orders.insert(order);
        std::sort(order.begin(), order.end());
        for (std::int32_t i = 0; i < count; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
      }
      for (std::size_t i = 1; i < plays.size(); ++i) ASSERT_NE(plays[i], plays[i - 1]) << i;
      if (count >= 7) {
        EXPECT_EQ(orders.size(), 4u) << "each round has an order of its own";
      }
    }
  }
  // The same seed gives the same orders; a single entry plays on and on.
  EXPECT_EQ(ShufflePlays(5, 9, 2), ShufflePlays(5, 9, 2));
  EXPECT_EQ(ShufflePlays(5, 1, 3), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(ShuffleTest, AListOfAnotherLengthStartsANewRound) {
  TShuffleRound shuffle;
  shuffle.Seed(3);
  shuffle.Chosen(0, 3);
  shuffle.Chosen(NextEntryIndex(TPlayMode::Shuffle, 0, 3, TAdvance::User, shuffle), 3);
  // Two entries added: a round of all five, the playing one counted as come up.
  std::set<std::int32_t> seen = {4};
  shuffle.Chosen(4, 5);
  std::int32_t current = 4;
  for (int i = 0; i < 4; ++i) {
    current = NextEntryIndex(TPlayMode::Shuffle, current, 5, TAdvance::EndOfTrack, shuffle);
    ASSERT_GE(current, 0);
    ASSERT_LT(current, 5);
    shuffle.Chosen(current, 5);
    EXPECT_TRUE(seen.insert(current).second) << current;
  }
}

// Entries "/music/X.mp3" named by the letters of Names, in order.
TPlayHistory::TList Letters(const std::string& Names) {
  TPlayHistory::TList list;
  for (const char name : Names) list.push_back({"/music/", std::string(1, name) + ".mp3", "", 0});
  return list;
}

// Back and Ahead in a list of the entries a to f, heard c, f, a: back to f and c, then before
// the first heard the list's previous entry; forward again through the same entries; a new
// choice after a step back ends the history there.
TEST(PlayHistoryTest, BackThroughWhatWasHeardAndForwardAgain) {
  const TPlayHistory::TList list = Letters("abcdef");
  TPlayHistory history;
  EXPECT_EQ(history.Ahead(list), -1);
  for (const std::int32_t heard : {2, 5, 0}) history.Heard(list, heard);
  history.Heard(list, 0);  // the same entry again (repeat one) is no new step
  EXPECT_EQ(history.Back(list, 0, 5), 5);
  EXPECT_EQ(history.Back(list, 5, 4), 2);
  EXPECT_EQ(history.Back(list, 2, 1), 1);  // before the first heard: the list's previous
  history.Heard(list, 1);
  std::vector<std::int32_t> forward;
  for (std::int32_t next = history.Ahead(list); next >= 0; next = history.Ahead(list)) {
    EXPECT_EQ(history.Ahead(list), next) << "asking twice gives the same";
    forward.push_back(next);
    history.Heard(list, next);
  }
  EXPECT_EQ(forward, (std::vector<std::int32_t>{2, 5, 0}));
  EXPECT_EQ(history.Back(list, 0, 5), 5);
  history.Heard(list, 3);  // the user's own choice
  EXPECT_EQ(history.Ahead(list), -1);
  EXPECT_EQ(history.Back(list, 3, 2), 5);
  // An entry chosen but never heard (it failed to open): back to the one heard last.
  EXPECT_EQ(history.Back(list, 4, 3), 5);
}

// Entries are known by their files: an edit that moves entries leaves the history on the same
// tracks, and entries removed from the list are passed over and forgotten.
TEST(PlayHistoryTest, EditsOfTheListNeverLeadToAnotherTrack) {
  TPlayHistory history;
  const TPlayHistory::TList before = Letters("abcdef");
  for (const std::int32_t heard : {1, 3, 4, 5}) history.Heard(before, heard);
  // d removed, x put first: b c e f move, and f is now at d's old place.
  const TPlayHistory::TList after = Letters("xabcef");
  EXPECT_EQ(history.Back(after, 5, 4), 4);  // e, after f
  EXPECT_EQ(history.Back(after, 4, 3), 2);  // b: d is gone
  EXPECT_EQ(history.Ahead(after), 4);
  history.Heard(after, 4);
  EXPECT_EQ(history.Ahead(after), 5);
  EXPECT_EQ(history.Entries().size(), 3u) << "d is forgotten";
  // Every entry of the history gone: Previous takes the list's previous entry.
  TPlayHistory emptied = history;
  EXPECT_EQ(emptied.Back(Letters("xyz"), 2, 1), 1);
}

// The history keeps the latest Capacity entries; restored from its stored form it goes on
// from the same place.
TEST(PlayHistoryTest, BoundedAndRestoredAtItsPlace) {
  TPlayHistory::TList list;
  for (std::size_t i = 0; i < TPlayHistory::Capacity + 50; ++i) {
    list.push_back({"/music/", std::to_string(i) + ".mp3", "", 0});
  }
  TPlayHistory history;
  for (std::size_t i = 0; i < list.size(); ++i) history.Heard(list, static_cast<std::int32_t>(i));
  ASSERT_EQ(history.Entries().size(), TPlayHistory::Capacity);
  EXPECT_EQ(history.Entries().front().File, "/music/50.mp3");
  auto current = static_cast<std::int32_t>(list.size() - 1);
  for (int step = 0; step < 3; ++step) current = history.Back(list, current, 0);
  EXPECT_EQ(current, static_cast<std::int32_t>(list.size() - 4));
  TPlayHistory restored;
  restored.Restore(history.Entries(), history.Place());
  EXPECT_EQ(restored.Ahead(list), current + 1);
  EXPECT_EQ(restored.Back(list, current, 0), current - 1);
  restored.Restore(history.Entries(), 9999);  // a stored place past the end: the last entry
  EXPECT_EQ(restored.Ahead(list), -1);
}

class PlayModeEngineTest : public PlaybackFixture {
 protected:
  PlayModeEngineTest() {
    TPanelInfo panel{};
    panel.Visible = 1;
    panel.PanelRect = {0, 1, 39, 20};
    Host.SetPanelInfo(INVALID_HANDLE_VALUE32, panel);
  }
  // The entries the monitor starts over Passes ends of track, 0-based.
  static std::vector<std::int32_t> PlayOn(int Passes) {
    std::vector<std::int32_t> played;
    FakeSound::SetPlaying(false);
    for (int pass = 0; pass < Passes; ++pass) {
      PlayerMonitorPass(nullptr);
      if (IsPlaying()) played.push_back(Index());
    }
    return played;
  }
  static std::vector<std::string> Opened() {
    std::vector<std::string> names;
    for (const std::string& call : FakeSound::Calls()) {
      if (call.rfind("System_CreateSound /music/", 0) == 0) names.push_back(call.substr(26, 6));
    }
    return names;
  }
  std::string StatusLine() const {
    const auto texts = Host.TextCalls();
    return texts.empty() ? std::string() : texts.back().Str;
  }
};

TEST_F(PlayModeEngineTest, SequencesOfTheMonitorInEachMode) {
  struct TCase {
    TPlayMode Mode;
    std::int32_t Start;
    std::vector<std::int32_t> Played;
  };
  const TCase cases[] = {
      {TPlayMode::RepeatAll, 1, {2, 3, 0, 1, 2}},
      {TPlayMode::RepeatOne, 1, {1, 1, 1, 1, 1}},
      {TPlayMode::PlayOnce, 1, {2, 3}},  // then it stops and stays stopped
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    PlayerSetMode(c.Mode);
    SetPlaylist(4);
    Start(c.Start);
    EXPECT_EQ(PlayOn(5), c.Played);
    EXPECT_EQ(IsPlaying(), c.Mode != TPlayMode::PlayOnce);
  }
  EXPECT_EQ(Index(), 3);
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(StatusLine().substr(0, 17), "[ stopped | 4/4 |");
  EXPECT_NE(StatusLine().find(" play once ]"), std::string::npos);
}

TEST_F(PlayModeEngineTest, ShuffleThroughTheEngineCoversEveryEntryOncePerRound) {
  PlayerTestSeedShuffle(11);
  PlayerSetMode(TPlayMode::Shuffle);
  SetPlaylist(5);
  Start(2);
  std::vector<std::int32_t> played = {2};
  const std::vector<std::int32_t> more = PlayOn(9);
  played.insert(played.end(), more.begin(), more.end());
  ASSERT_EQ(played.size(), 10u);
  for (int round = 0; round < 2; ++round) {
    std::set<std::int32_t> entries(played.begin() + round * 5, played.begin() + round * 5 + 5);
    EXPECT_EQ(entries.size(), 5u) << round;
  }
  EXPECT_NE(played[5], played[4]);
  // The user's Next takes the shuffle's next entry too.
  PlayerPlayNext();
  EXPECT_NE(Index(), played.back());
}

// In shuffle, Previous goes back through the tracks heard and Next (or the end of a track)
// forward again before a new entry is drawn; after a restart Previous still knows them.
TEST_F(PlayModeEngineTest, ShufflePreviousGoesBackThroughWhatWasHeardAlsoAfterARestart) {
  PlayerTestSeedShuffle(3);
  PlayerSetMode(TPlayMode::Shuffle);
  SetPlaylist(6);
  Start(2);
  std::vector<std::int32_t> heard = {2};
  for (int next = 0; next < 3; ++next) {
    PlayerPlayNext();
    heard.push_back(Index());
  }
  PlayerPlayPrev();
  EXPECT_EQ(Index(), heard[2]);
  PlayerPlayPrev();
  EXPECT_EQ(Index(), heard[1]);
  PlayerPlayNext();
  EXPECT_EQ(Index(), heard[2]);
  EXPECT_EQ(PlayOn(1), (std::vector<std::int32_t>{heard[3]}));  // the end of the track, too
  PlayerPlayNext();
  const std::int32_t drawn = Index();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), drawn), 0) << "a new entry of the round";
  heard.push_back(drawn);

  ExitFAR();
  SetStartupInfo(&Host.Info());
  SetPlaylist(6, drawn);
  for (auto back = heard.rbegin() + 1; back != heard.rend(); ++back) {
    PlayerPlayPrev();  // stopped: each press moves the current entry
    EXPECT_EQ(Index(), *back);
  }
}

TEST_F(PlayModeEngineTest, TheModeCyclesAndIsRememberedAcrossRestarts) {
  EXPECT_EQ(PlayerGetMode(), TPlayMode::RepeatAll);
  const TPlayMode order[] = {TPlayMode::RepeatOne, TPlayMode::PlayOnce, TPlayMode::Shuffle,
                             TPlayMode::RepeatAll, TPlayMode::RepeatOne};
  for (const TPlayMode mode : order) EXPECT_EQ(PlayerCycleMode(), mode);
  ExitFAR();
  SetStartupInfo(&Host.Info());
  EXPECT_EQ(PlayerGetMode(), TPlayMode::RepeatOne);
  // An unknown stored mode reads as the default.
  namespace reg = lirovanto::registry;
  reg::Key key;
  ASSERT_EQ(reg::Key::open_for_writing("\\Software\\Far\\Plugins\\Lirovanto", key),
            reg::Status::ok);
  ASSERT_EQ(key.write_dword("PlayMode", 9), reg::Status::ok);
  ASSERT_EQ(key.close(), reg::Status::ok);
  ExitFAR();
  SetStartupInfo(&Host.Info());
  EXPECT_EQ(PlayerGetMode(), TPlayMode::RepeatAll);
}

// The list bad, good, bad, bad, good plays on by itself: each bad entry is passed over with a
// note on the status line, never a box, and each note has its turn (two in a row once showed
// only the second).
TEST_F(PlayModeEngineTest, TheListPlaysOnPastEntriesThatCannotBeOpened) {
  SetPlaylist(5);
  TFakeSoundScript script;
  script.Unopenable = {"/music/t1.mp3", "/music/t3.mp3", "/music/t4.mp3"};
  FakeSound::Script(script);
  Start(1);
  EXPECT_EQ(PlayOn(1), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"t3.mp3", "t4.mp3", "t5.mp3"}));
  // The track plays on; the line shows the notes one after the other, then the title.
  const auto shows = [&](const std::string& Text) {
    return lirovanto::testsupport::eventually(
        [&] {
          FakeSound::SetPlaying(true);
          PlayerMonitorPass(nullptr);
          return StatusLine().find(Text) != std::string::npos;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
  };
  EXPECT_TRUE(shows("| 5/5 | 100% | Passed over t3.mp3 (")) << StatusLine();
  EXPECT_TRUE(shows("| 5/5 | 100% | Passed over t4.mp3 (")) << StatusLine();
  EXPECT_TRUE(shows("| 5/5 | 100% | Track 5")) << StatusLine();
  EXPECT_EQ(PlayOn(1), (std::vector<std::int32_t>{1}));  // t1 passed over, round to t2
  EXPECT_TRUE(Host.MessageCalls().empty());
  EXPECT_TRUE(shows("| 2/5 | 100% | Passed over t1.mp3 (")) << StatusLine();
  EXPECT_TRUE(shows("| 2/5 | 100% | Track 2")) << StatusLine();
}

// Enter on an entry that cannot be opened still shows the box, as does the user's Next.
TEST_F(PlayModeEngineTest, TheUsersChoiceOfABadEntryShowsTheBox) {
  SetPlaylist(3);
  TFakeSoundScript script;
  script.Unopenable = {"/music/t2.mp3"};
  FakeSound::Script(script);
  PlayerChoose(1);
  PlayerPlay(true);
  ASSERT_EQ(Host.MessageCalls().size(), 1u);
  EXPECT_NE(Host.MessageCalls()[0].Lines[1].find("[PP1|/music/t2.mp3]"), std::string::npos);
  EXPECT_FALSE(IsPlaying());
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(StatusLine().substr(0, 17), "[ stopped | 2/3 |");
}

// The playlist panel is asked to redraw when the playing entry or its pause changes, and the
// terminal's title follows the playing track and is given back when it stops.
TEST_F(PlayModeEngineTest, ThePanelAndTheTitleFollowThePlayingEntry) {
  SetPlaylist(3);
  const auto updates = [this] {
    int count = 0;
    for (const auto& call : Host.ControlCalls()) {
      count += call.hPlugin == PLUGIN_HANDLE && call.Command == FCTL_UPDATEPANEL ? 1 : 0;
    }
    return count;
  };
  const auto titles = [this] {
    std::vector<std::string> texts;
    for (const auto& call : Host.AdvControlCalls()) {
      if (call.Command == ACTL_SETCONSOLETITLE) texts.push_back(call.Title);
    }
    return texts;
  };
  Start(0);
  PlayerMonitorPass(nullptr);
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(updates(), 1);
  PlayerPauseUnpause();
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(updates(), 2);
  EXPECT_NE(StatusLine().find("00:00/00:00 paused | 1/3"), std::string::npos) << StatusLine();
  PlayerPlayNext();
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(updates(), 3);
  PlayerStop();
  PlayerMonitorPass(nullptr);
  EXPECT_EQ(updates(), 4);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Track 1 - Lirovanto", "Track 2 - Lirovanto", ""}));
}

}  // namespace
