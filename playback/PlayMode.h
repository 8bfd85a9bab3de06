// PlayMode.h: the playback modes and the one choice of the entry that follows the current one.
// The choice is plain arithmetic on indices; the engine calls it under PlayerLock with its own
// shuffle round, tests call it with a seeded one.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

enum class TPlayMode : std::uint32_t {
  RepeatAll = 0,  // the list round and round (the default)
  RepeatOne = 1,  // the current entry again and again
  PlayOnce = 2,   // the list once, then stop after the last entry
  Shuffle = 3,    // every entry once per round, in a new order each round
};
inline constexpr std::uint32_t PlayModeCount = 4;

// Why an entry is to follow the current one.
enum class TAdvance {
  EndOfTrack,  // the current track played to its end
  User,        // the user asked for the next track
  Skip,        // the entry just chosen could not be opened: the one after it
};

// The shuffle's round: an order of all entries and how many of them have come up. It follows
// the list's length: a list that grew or shrank starts a new round.
class TShuffleRound {
 public:
  TShuffleRound();
  void Seed(std::uint32_t Seed) { Random_.seed(Seed); }
  // Counts entry Index of a list of Count entries as come up in this round.
  void Chosen(std::int32_t Index, std::int32_t Count);
  // The next entry of the round that has not come up. After the round's last one a new order
  // begins, and its first entry is never Current (unless Current is the only entry). Asking
  // twice without a Chosen in between gives the same entry.
  std::int32_t Next(std::int32_t Current, std::int32_t Count);

 private:
  void NewRound(std::int32_t Count);

  std::vector<std::int32_t> Order_;
  std::size_t Done_ = 0;  // Order_[0, Done_) have come up
  std::mt19937 Random_;
};

// The entry to play after Current (which may be out of range, -1 for none) in a list of Count
// entries; -1 when nothing follows (an empty list, or the end of the list in PlayOnce).
//   RepeatAll: the next in the list, the first after the last.
//   RepeatOne: the end of a track plays it again; the user and a skip move on as RepeatAll.
//   PlayOnce:  the next in the list; after the last nothing at the end of a track or a skip,
//              while the user's Next goes round to the first.
//   Shuffle:   Shuffle.Next.
std::int32_t NextEntryIndex(TPlayMode Mode, std::int32_t Current, std::int32_t Count, TAdvance Why,
                            TShuffleRound& Shuffle);

// The mode remembered in the registry (value PlayMode under the plugin's key); RepeatAll when
// none is stored or the stored one is unknown. Neither throws; a failed store is traced.
TPlayMode LoadPlayMode();
void StorePlayMode(TPlayMode Mode);
