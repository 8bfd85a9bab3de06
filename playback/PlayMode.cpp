// PlayMode.cpp: the next entry in each playback mode, and the shuffle's rounds.
#include "playback/PlayMode.h"

#include <algorithm>
#include <numeric>

namespace {

// Picks the following index from the mode, the list's length and the reason for moving on. The
// shuffle deals from a random permutation whose front part has come up: Next only reads the entry
// at the boundary, and Chosen moves the boundary, so a caller must report each entry it really
// starts.
std::int32_t RingNext(std::int32_t Current, std::int32_t Count) {
  return Current < 0 || Current >= Count - 1 ? 0 : Current + 1;
}

}  // namespace

TShuffleRound::TShuffleRound() : Random_(std::random_device{}()) {}

void TShuffleRound::NewRound(std::int32_t Count) {
  Order_.resize(static_cast<std::size_t>(Count));
  std::iota(Order_.begin(), Order_.end(), 0);
  std::shuffle(Order_.begin(), Order_.end(), Random_);
  Done_ = 0;
}

void TShuffleRound::Chosen(std::int32_t Index, std::int32_t Count) {
  if (Order_.size() != static_cast<std::size_t>(Count)) NewRound(Count);
  // Searching from Done_ keeps an entry from being counted twice.
  const auto found =
      std::find(Order_.begin() + static_cast<std::ptrdiff_t>(Done_), Order_.end(), Index);
  if (found == Order_.end()) return;  // out of range, or come up already
  // The swap keeps the order a permutation: 2 0 1 with nothing done and Index 1 becomes 1 0 2, one
  // done.
  std::iter_swap(found, Order_.begin() + static_cast<std::ptrdiff_t>(Done_));
  ++Done_;
}

std::int32_t TShuffleRound::Next(std::int32_t Current, std::int32_t Count) {
  if (Count <= 0) return -1;
  if (Order_.size() != static_cast<std::size_t>(Count)) {
    NewRound(Count);
    // Marks Current in the fresh order, or the round would deal it again.
    Chosen(Current, Count);
  }
  if (Done_ >= Order_.size()) {
    NewRound(Count);
    if (Count > 1 && Order_.front() == Current) {
      // Drawing from 1 upwards guarantees that the front really changes.
      std::uniform_int_distribution<std::int32_t> other(1, Count - 1);
      std::swap(Order_.front(), Order_[static_cast<std::size_t>(other(Random_))]);
    }
  }
  return Order_[Done_];
}

std::int32_t NextEntryIndex(TPlayMode Mode, std::int32_t Current, std::int32_t Count, TAdvance Why,
                            TShuffleRound& Shuffle) {
  if (Count <= 0) return -1;
  switch (Mode) {
    case TPlayMode::RepeatOne:
      if (Why == TAdvance::EndOfTrack && Current >= 0 && Current < Count) return Current;
      return RingNext(Current, Count);
    case TPlayMode::PlayOnce:
      if (Why != TAdvance::User && (Current < 0 || Current >= Count - 1)) return -1;
      return RingNext(Current, Count);
    case TPlayMode::Shuffle: return Shuffle.Next(Current, Count);
    case TPlayMode::RepeatAll:
    default: return RingNext(Current, Count);
  }
}
