// PlayModeStorage.cpp: the playback mode's value in the registry.
#include <string>

#include "playback/PlayMode.h"
#include "playback/SettingCheck.h"
#include "registry/registry.h"
#include "trace/Trace.h"

namespace {

namespace reg = lirovanto::registry;

// Keeps the playback mode as one number in the registry. Loading passes the number through a range
// check before it becomes an enum value; storing counts as done only when closing the key
// succeeds.
constexpr const char* PluginKey = "\\Software\\Far\\Plugins\\Lirovanto";
constexpr const char* PlayModeValue = "PlayMode";

}  // namespace

TPlayMode LoadPlayMode() {
  reg::Key key;
  std::uint32_t stored = 0;
  if (reg::Key::open_for_reading(PluginKey, key) != reg::Status::ok ||
      key.read_dword(PlayModeValue, stored) != reg::Status::ok) {
    return TPlayMode::RepeatAll;
  }
  // The upper bound is 3, Shuffle; a mode added to the enum needs PlayModeCount raised with it.
  return static_cast<TPlayMode>(CheckedSetting(PlayModeValue, SignedSetting(stored), 0,
                                               PlayModeCount - 1, 0));  // 0: repeat all
}

void StorePlayMode(TPlayMode Mode) {
  reg::Key key;
  const bool opened = reg::Key::open_for_writing(PluginKey, key) == reg::Status::ok;
  if (opened) key.write_dword(PlayModeValue, static_cast<std::uint32_t>(Mode));
  // A failed write spoils the transaction: close() reports it.
  if (!opened || key.close() != reg::Status::ok) {
    // Reached without calling close() when the key did not open.
    TraceLog("Play mode not stored: " + key.error(), trDebugNoHeader, "", 128);
  }
}
