// PlayHistory.cpp: the history of what was heard, and its steps back and forward.
#include "playback/PlayHistory.h"

#include <algorithm>
#include <utility>

// Keeps the heard files in order with a place among them, and steps that place through a playlist
// that may have been edited since. Back and Ahead look entries up by file and erase those no
// longer listed. Back moves the place at once; Ahead only looks, so a step forward is complete
// once Heard confirms the start.
std::string TPlayHistory::FileOf(const TList& List, std::int32_t Index) {
  const TPlaylistEntry& entry = List[static_cast<std::size_t>(Index)];
  return entry.Path + entry.FileName;
}

// The remembered index is tried first; after an edit, a file listed twice resolves to its first
// copy.
std::int32_t TPlayHistory::Find(const TList& List, TEntry& Entry) {
  const auto count = static_cast<std::int32_t>(List.size());
  if (Entry.Index >= 0 && Entry.Index < count && FileOf(List, Entry.Index) == Entry.File) {
    return Entry.Index;
  }
  for (std::int32_t index = 0; index < count; ++index) {
    if (FileOf(List, index) == Entry.File) return Entry.Index = index;
  }
  return -1;
}

void TPlayHistory::Heard(const TList& List, std::int32_t Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= List.size()) return;
  TEntry heard{FileOf(List, Index), Index};
  ++Changes_;
  if (!Entries_.empty() && Entries_[Place_].File == heard.File) {
    Entries_[Place_].Index = Index;
    return;
  }
  // With A B C and the place back at B, hearing C only moves the place; hearing D leaves A B D.
  if (Place_ + 1 < Entries_.size() && Entries_[Place_ + 1].File == heard.File) {
    Entries_[++Place_].Index = Index;
    return;
  }
  if (!Entries_.empty()) Entries_.resize(Place_ + 1);
  Entries_.push_back(std::move(heard));
  if (Entries_.size() > Capacity) Entries_.erase(Entries_.begin());
  // Set after the trim, because erasing the front shifts every index.
  Place_ = Entries_.size() - 1;
}

std::int32_t TPlayHistory::Back(const TList& List, std::int32_t Current, std::int32_t Fallback) {
  ++Changes_;
  // From the entry at the place when it is not Current (it was chosen but never heard), else
  // from the one before it.
  auto from = static_cast<std::ptrdiff_t>(Place_);
  if (!Entries_.empty()) {
    const std::int32_t here = Find(List, Entries_[Place_]);
    if (here < 0) {
      Entries_.erase(Entries_.begin() + from);
      --from;
    } else if (here == Current) {
      --from;
    }
  } else {
    from = -1;
  }
  for (; from >= 0; --from) {
    const std::int32_t index = Find(List, Entries_[static_cast<std::size_t>(from)]);
    if (index >= 0) {
      Place_ = static_cast<std::size_t>(from);
      return index;
    }
    // Walking downwards, an erase moves only entries already passed.
    Entries_.erase(Entries_.begin() + from);
  }
  Place_ = 0;
  if (Fallback < 0 || static_cast<std::size_t>(Fallback) >= List.size()) return -1;
  Entries_.insert(Entries_.begin(), TEntry{FileOf(List, Fallback), Fallback});
  // The new entry is the oldest, so here the newest one gives way.
  if (Entries_.size() > Capacity) Entries_.pop_back();
  return Fallback;
}

std::int32_t TPlayHistory::Ahead(const TList& List) {
  while (Place_ + 1 < Entries_.size()) {
    const std::int32_t next = Find(List, Entries_[Place_ + 1]);
    if (next >= 0) return next;
    Entries_.erase(Entries_.begin() + static_cast<std::ptrdiff_t>(Place_ + 1));
    ++Changes_;
  }
  return -1;
}

void TPlayHistory::Restore(std::vector<TEntry> Entries, std::size_t Place) {
  if (Entries.size() > Capacity) {
    const std::size_t dropped = Entries.size() - Capacity;
    Entries.erase(Entries.begin(), Entries.begin() + static_cast<std::ptrdiff_t>(dropped));
    // Dropping 5 entries turns place 203 into 198, and place 3 into 0.
    Place = Place >= dropped ? Place - dropped : 0;
  }
  Entries_ = std::move(Entries);
  Place_ = Entries_.empty() ? 0 : std::min(Place, Entries_.size() - 1);
}
