// PlayHistoryStorage.cpp: the history of what was heard in the registry. The key
// \Software\Far\Plugins\Lirovanto\Heard holds "%4d File" (a string) and "%4d Index" (a number)
// for each entry, oldest first, and "Place". A store writes through one key: one transaction.
#include <cstdio>
#include <string>
#include <vector>

#include "playback/PlayHistory.h"
#include "registry/registry.h"
#include "trace/Trace.h"

namespace {

namespace reg = lirovanto::registry;

constexpr const char* HeardKey = "\\Software\\Far\\Plugins\\Lirovanto\\Heard";
constexpr const char* PlaceValue = "Place";

// The name of a value of entry Number ("%4d File" or "%4d Index"), in a buffer of its own:
// nothing between opening and closing the key may throw.
struct ValueName {
  char Text[40];
  ValueName(std::size_t Number, const char* Field) noexcept {
    std::snprintf(Text, sizeof Text, "%4zu %s", Number, Field);
  }
};

// Writes the entries and the place, and removes the entries stored beyond them.
void WriteHistory(reg::Key& Key, const TPlayHistory& History) noexcept {
  const auto& entries = History.Entries();
  for (std::size_t number = 0; number < entries.size(); ++number) {
    Key.write_string(ValueName(number, "File").Text, entries[number].File);
    Key.write_dword(ValueName(number, "Index").Text,
                    static_cast<std::uint32_t>(entries[number].Index));
  }
  Key.write_dword(PlaceValue, static_cast<std::uint32_t>(History.Place()));
  for (std::size_t number = entries.size();; ++number) {
    if (Key.find_value(ValueName(number, "File").Text) != reg::Status::ok) break;
    Key.delete_value(ValueName(number, "File").Text);
    Key.delete_value(ValueName(number, "Index").Text);
  }
}

}  // namespace

TPlayHistory LoadPlayHistory() {
  TPlayHistory history;
  try {
    reg::Key key;
    if (reg::Key::open_for_reading(HeardKey, key) != reg::Status::ok) return history;
    std::vector<TPlayHistory::TEntry> entries;
    for (std::size_t number = 0; number < TPlayHistory::Capacity; ++number) {
      TPlayHistory::TEntry entry;
      std::uint32_t index = 0;
      if (key.read_string(ValueName(number, "File").Text, entry.File) != reg::Status::ok ||
          key.read_dword(ValueName(number, "Index").Text, index) != reg::Status::ok) {
        break;
      }
      entry.Index = static_cast<std::int32_t>(index);
      entries.push_back(std::move(entry));
    }
    std::uint32_t place = 0;
    if (key.read_dword(PlaceValue, place) != reg::Status::ok) place = 0;
    key.close();
    history.Restore(std::move(entries), place);
  } catch (...) {
    TraceLog("History of the tracks heard not read", trDebugNoHeader, "", 128);
  }
  return history;
}

void StorePlayHistory(const TPlayHistory& History) {
  try {
    reg::Key key;
    const bool opened = reg::Key::open_for_writing(HeardKey, key) == reg::Status::ok;
    if (opened) WriteHistory(key, History);  // a failed write spoils the transaction
    if (!opened || key.close() != reg::Status::ok) {
      TraceLog("History of the tracks heard not stored: " + key.error(), trDebugNoHeader, "", 128);
    }
  } catch (...) {
    TraceLog("History of the tracks heard not stored", trDebugNoHeader, "", 128);
  }
}
