// PanelFunctions.cpp: the playlist panel's view: GetFindData, FreeFindData, Compare and
// ProcessKey. Every item carries its entry's 1-based number in NumberOfLinks; that number is
// how sorting and Enter find the entry again.
#include <cstring>
#include <mutex>
#include <string_view>

#include "FarKeys.h"
#include "Plugin.h"
#include "playlist/PanelItems.h"
#include "playlist/PanelPlay.h"
#include "playlist/TraceText.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Caught.h"
#include "trace/Trace.h"

namespace {

TPanelPlayEntry PanelPlayEntry = nullptr;  // set by PanelSetPlayEntry
TPanelCycleMode PanelCycleMode = nullptr;  // set by PanelSetCycleMode

std::string_view ItemName(const TPluginPanelItem* Item) {
  if (Item == nullptr) return {};
  return {Item->FindData.cFileName, strnlen(Item->FindData.cFileName, FAR_MAX_PATH)};
}

// Frees the first Count items of Items and the block itself.
void ReleaseItems(TPluginPanelItem* Items, std::size_t Count) noexcept {
  if (Items == nullptr) return;
  for (std::size_t ItemNo = 0; ItemNo < Count; ++ItemNo) ReleasePanelItem(Items[ItemNo]);
  delete[] Items;
}

// One zeroed item per entry, filled from the playlist as it is now: the current entry is
// marked as it stands, and the cursor of a panel that opens starts on it. Throws only when
// memory runs out, having freed what it made.
TPluginPanelItem* MakeItems(std::size_t& Count) {
  std::lock_guard lock(PlayerLock);
  Count = Playlist.size();
  TPluginPanelItem* items = new TPluginPanelItem[Count]();
  std::size_t ItemNo = 0;
  const TPlayerState state = CurrentEntryStateLocked();
  const auto current = static_cast<std::size_t>(PlaylistIndex);  // -1: none
  const TEntryMark mark = state == TPlayerState::Stopped  ? TEntryMark::emNone
                          : state == TPlayerState::Paused ? TEntryMark::emPaused
                                                          : TEntryMark::emPlaying;
  try {
    for (; ItemNo < Count; ++ItemNo) {
      const bool isCurrent = ItemNo == current;
      FillPanelItem(items[ItemNo], Playlist[ItemNo], static_cast<std::uint32_t>(ItemNo + 1),
                    isCurrent ? mark : TEntryMark::emNone);
      if (isCurrent) items[ItemNo].Flags |= PPIF_CURRENT;
    }
  } catch (...) {
    ReleaseItems(items, ItemNo + 1);
    throw;
  }
  return items;
}

// Enter on the panel: the entry under the cursor becomes the current one and plays.
void PlayItemUnderCursor() {
  TPanelInfo info{};
  if (StartupInfo.Control != nullptr) {
    StartupInfo.Control(PLUGIN_HANDLE, FCTL_GETPANELINFO, &info);
  }
  if (info.PanelItems == nullptr || info.CurrentItem < 0 || info.CurrentItem >= info.ItemsNumber) {
    return;  // no item under the cursor: nothing to play
  }
  const std::uint32_t number = info.PanelItems[info.CurrentItem].NumberOfLinks;
  if (PanelPlayEntry != nullptr) PanelPlayEntry(static_cast<std::int32_t>(number - 1));
}

// Ctrl+G on the panel: the cursor goes to the playing entry (the current one while stopped).
void MoveCursorToPlaying() {
  std::int32_t index = -1;
  {
    std::lock_guard lock(PlayerLock);
    index = PlaylistIndex;
  }
  TPanelInfo info{};
  if (index < 0 || StartupInfo.Control == nullptr ||
      StartupInfo.Control(PLUGIN_HANDLE, FCTL_GETPANELINFO, &info) == 0 ||
      info.PanelItems == nullptr) {
    return;
  }
  // Items carry their entry's number; the panel may show them in another order.
  for (int32_t shown = 0; shown < info.ItemsNumber; ++shown) {
    if (info.PanelItems[shown].NumberOfLinks != static_cast<std::uint32_t>(index) + 1) continue;
    TPanelRedrawInfo where{shown, info.TopPanelItem};
    StartupInfo.Control(PLUGIN_HANDLE, FCTL_REDRAWPANEL, &where);
    return;
  }
}

// A key of the panel's own; false for every other.
bool PanelKey(int32_t Key, uint32_t ControlState) {
  const uint32_t modifiers = ControlState & (PKF_CONTROL | PKF_ALT | PKF_SHIFT);
  if (Key == KEY_ENTER && modifiers == 0) {
    PlayItemUnderCursor();
  } else if (Key == 'G' && modifiers == PKF_CONTROL) {
    MoveCursorToPlaying();
  } else if (Key == 'P' && modifiers == PKF_CONTROL) {
    if (PanelCycleMode != nullptr) PanelCycleMode();
  } else {
    return false;
  }
  return true;
}

}  // namespace

void PanelSetPlayEntry(TPanelPlayEntry PlayEntry) noexcept { PanelPlayEntry = PlayEntry; }

void PanelSetCycleMode(TPanelCycleMode CycleMode) noexcept { PanelCycleMode = CycleMode; }

extern "C" {

int32_t GetFindData(HANDLE32 hPlugin, TPluginPanelItem** pPanelItem, int32_t* pItemsNumber,
                    int32_t OpMode) {
  int32_t result = 0;
  try {
    TraceLog(TraceText("hPlugin: %s, OpMode: %d", HandleText(hPlugin).c_str(), OpMode),
             trFunctionEnter, "GetFindData", 128);
    if (hPlugin == PLUGIN_HANDLE && pPanelItem != nullptr && pItemsNumber != nullptr) {
      std::size_t count = 0;
      *pPanelItem = MakeItems(count);
      *pItemsNumber = static_cast<int32_t>(count);
      result = 1;
    }
    TraceLog("", trFunctionLeave, "GetFindData", 128);
  } catch (...) {
    TraceCaught("GetFindData");
  }
  return result;
}

void FreeFindData(HANDLE32 hPlugin, TPluginPanelItem* PanelItem, int32_t ItemsNumber) {
  try {
    TraceLog(TraceText("hPlugin: %s, ItemsNumber: %d", HandleText(hPlugin).c_str(), ItemsNumber),
             trFunctionEnter, "FreeFindData", 128);
    if (hPlugin == PLUGIN_HANDLE) {
      ReleaseItems(PanelItem, ItemsNumber > 0 ? static_cast<std::size_t>(ItemsNumber) : 0);
    }
    TraceLog("", trFunctionLeave, "FreeFindData", 128);
  } catch (...) {
    TraceCaught("FreeFindData");
  }
}

int32_t Compare(HANDLE32 hPlugin, const TPluginPanelItem* Item1, const TPluginPanelItem* Item2,
                uint32_t Mode) {
  int32_t result = 0;
  try {
    const std::string_view name1 = ItemName(Item1), name2 = ItemName(Item2);
    TraceLog(TraceText("hPlugin: %s, Item1: %.*s, Item2: %.*s", HandleText(hPlugin).c_str(),
                       static_cast<int>(name1.size()), name1.data(), static_cast<int>(name2.size()),
                       name2.data()),
             trFunctionEnter, "Compare", 32);
    if (hPlugin == PLUGIN_HANDLE) {
      if (Mode == SM_NAME && Item1 != nullptr && Item2 != nullptr) {
        result = Item1->NumberOfLinks < Item2->NumberOfLinks ? -1 : 1;
      } else {
        result = -2;  // the host's own order for this mode
      }
    }
    TraceLog("", trFunctionLeave, "Compare", 32);
  } catch (...) {
    TraceCaught("Compare");
  }
  return result;
}

int32_t ProcessKey(HANDLE32 hPlugin, int32_t Key, uint32_t ControlState) {
  int32_t result = 0;
  try {
    TraceLog(TraceText("hPlugin: %s, Key: %d, ControlState: %u", HandleText(hPlugin).c_str(), Key,
                       ControlState),
             trFunctionEnter, "ProcessKey", 64);
    if (hPlugin == PLUGIN_HANDLE && PanelKey(Key, ControlState)) result = 1;
    TraceLog("", trFunctionLeave, "ProcessKey", 64);
  } catch (...) {
    TraceCaught("ProcessKey");
  }
  return result;
}

}  // extern "C"
