// PlayHistory.h: the tracks heard, in the order they were heard, so that the shuffle's
// Previous goes back through them and Next after it forward again. Entries are known by their
// file, with the place they were last found at: edits of the list that remove or move entries
// never make the history name another track. The engine keeps one under PlayerLock; tests use
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/core/PlayerState.h"

class TPlayHistory {
 public:
  // The most entries kept; the oldest go first.
  static constexpr std::size_t Capacity = 200;

  struct TEntry {
    std::string File;         // path and name
    std::int32_t Index = -1;  // where it stood in the list when last found
    bool operator==(const TEntry&) const = default;
  };
  using TList = std::vector<TPlaylistEntry>;

  // Entry Index of List has started and is heard. The start of the entry that follows the
  // history's place (after a step back) is a step forward; the entry at the place itself
  // changes nothing; any other entry ends the history there and is added after it.
  void Heard(const TList& List, std::int32_t Index);
  // Previous from entry Current: the entry heard before it (or the one heard last, when
  // Current was not heard), and the history's place moves there. At the history's start,
  // Fallback (the list's previous entry) goes in before it and is the answer. Entries no
  // longer in List are forgotten on the way.
  std::int32_t Back(const TList& List, std::int32_t Current, std::int32_t Fallback);
  // The entry heard after the history's place, when the user went back from it; -1 at the
  // history's end. Asking twice gives the same entry. Entries no longer in List are forgotten.
  std::int32_t Ahead(const TList& List);

  // The stored form: the entries, oldest first, and the place (the last heard, or where the
  // user went back to). Restore ignores a place past the entries.
  const std::vector<TEntry>& Entries() const { return Entries_; }
  std::size_t Place() const { return Place_; }
  void Restore(std::vector<TEntry> Entries, std::size_t Place);
  // Counts the changes, so that a save can tell whether there is anything new to store.
  std::uint64_t Changes() const { return Changes_; }

 private:
  // Where Entry stands in List now (its place is updated), or -1.
  static std::int32_t Find(const TList& List, TEntry& Entry);
  static std::string FileOf(const TList& List, std::int32_t Index);

  std::vector<TEntry> Entries_;
  std::size_t Place_ = 0;  // meaningful while Entries_ is not empty
  std::uint64_t Changes_ = 0;
};

// The history in the registry (key Heard under the plugin's key). Neither throws, and neither
// may be called holding PlayerLock; a load that finds nothing, or fails, gives an empty
// history, and a failed store is traced.
TPlayHistory LoadPlayHistory();
void StorePlayHistory(const TPlayHistory& History);
