// PanelEdit.cpp: PutFiles and DeleteFiles, the host's copy onto the playlist panel and delete
// on it. Files read or host calls happen with PlayerLock free; each change of the playlist and
// of PlaylistIndex is one step under the lock, so the monitor thread never sees half of it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Plugin.h"
#include "playlist/AddProgress.h"
#include "playlist/Playlist.h"
#include "playlist/TraceText.h"
#include "plugin/core/Messages.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Caught.h"
#include "trace/Trace.h"

namespace {

void Note(const std::string& Text) { TraceLog(Text, trDebugNoHeader, "", 128); }

// The process's current folder ending with '/', of any length; "" when it cannot be read.
std::string CurrentFolder() {
  std::string folder(256, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) {
      Note(std::string("Current folder unknown: ") + std::strerror(errno));
      return {};
    }
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

void RefuseMove() {
  if (StartupInfo.Message == nullptr) return;
  std::string text = LongTitleText();
  text += '\n';
  text += GetMsg(MsgErrCantMove);
  StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK,
                      "PanelCantMove", reinterpret_cast<const char* const*>(text.c_str()), 0, 0);
}

// Shows what an add brought and left out, in one box.
void ShowAddSummary(const TAddOutcome& Outcome) {
  const std::string summary = AddSummaryText(Outcome);
  if (summary.empty() || StartupInfo.Message == nullptr) return;
  const std::string text = std::string(LongTitleText()) + '\n' + summary;
  StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_ALLINONE | FMSG_MB_OK | FMSG_LEFTALIGN,
                      "AddSummary", reinterpret_cast<const char* const*>(text.c_str()), 0, 0);
}

// Appends what the items bring: each chosen file with the title and length read from it,
// the music inside each folder and the files each playlist file lists. False when the source
// folder is unknown or the user stopped the add keeping nothing (nothing is added).
bool AddFiles(const TPluginPanelItem* Items, int32_t ItemsNumber) {
  const std::string folder = CurrentFolder();
  if (folder.empty()) return false;
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
  }
  std::vector<TAddItem> items;
  for (int32_t FileNo = 0; Items != nullptr && FileNo < ItemsNumber; ++FileNo) {
    const TFarFindData& file = Items[FileNo].FindData;
    items.push_back({std::string(file.cFileName, strnlen(file.cFileName, FAR_MAX_PATH)),
                     (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  }
  std::optional<TAddOutcome> watched = CollectMusicWatched(system, folder, items);
  if (!watched) return false;  // stopped: the playlist stays as it was
  TAddOutcome& outcome = *watched;
  {
    std::lock_guard lock(PlayerLock);
    outcome.Duplicates = CountDuplicates(Playlist, outcome.Entries);
    Playlist.insert(Playlist.end(), outcome.Entries.begin(), outcome.Entries.end());
  }
  PlayerWakeMonitor();  // the status line counts the entries
  SavePlaylist();
  ShowAddSummary(outcome);
  return true;
}

// Removes the entries the items name, keeps the order of the rest and moves PlaylistIndex and
// the cursor (CurrentItem) back by the removed entries before them. Numbers that name no entry
// are ignored, and an entry named twice is removed once.
void RemoveEntries(const TPluginPanelItem* Items, int32_t ItemsNumber, int32_t& CurrentItem) {
  std::lock_guard lock(PlayerLock);
  const std::size_t count = Playlist.size();
  std::vector<bool> removed(count, false);
  for (int32_t FileNo = 0; Items != nullptr && FileNo < ItemsNumber; ++FileNo) {
    const std::uint32_t number = Items[FileNo].NumberOfLinks;
    if (number >= 1 && number <= count) removed[number - 1] = true;
  }
  std::int64_t newPlaylistIndex = PlaylistIndex, newPanelIndex = CurrentItem;
  std::size_t DestNo = 0;
  for (std::size_t TestNo = 0; TestNo < count; ++TestNo) {
    if (!removed[TestNo]) {
      if (DestNo != TestNo) Playlist[DestNo] = std::move(Playlist[TestNo]);
      ++DestNo;
      continue;
    }
    if (static_cast<std::int64_t>(TestNo) < PlaylistIndex) --newPlaylistIndex;
    if (static_cast<std::int64_t>(TestNo) < CurrentItem) --newPanelIndex;
  }
  Playlist.erase(Playlist.begin() + static_cast<std::ptrdiff_t>(DestNo), Playlist.end());
  PlaylistIndex = static_cast<std::int32_t>(newPlaylistIndex);
  CurrentItem = static_cast<std::int32_t>(newPanelIndex);
}

}  // namespace

extern "C" {

int32_t PutFiles(HANDLE32 hPlugin, TPluginPanelItem* PanelItem, int32_t ItemsNumber, int32_t Move,
                 int32_t OpMode) {
  int32_t result = 0;
  try {
    TraceLog(TraceText("hPlugin: %s, ItemsNumber: %d, Move: %d, OpMode: %d",
                       HandleText(hPlugin).c_str(), ItemsNumber, Move, OpMode),
             trFunctionEnter, "PutFiles", 128);
    if (hPlugin == PLUGIN_HANDLE) {
      if (Move != 0) {
        RefuseMove();
      } else if (AddFiles(PanelItem, ItemsNumber)) {
        result = 1;
      }
    }
    TraceLog("", trFunctionLeave, "PutFiles", 128);
  } catch (...) {
    TraceCaught("PutFiles");
  }
  return result;
}

int32_t DeleteFiles(HANDLE32 hPlugin, TPluginPanelItem* PanelItem, int32_t ItemsNumber,
                    int32_t OpMode) {
  int32_t result = 0;
  try {
    TraceLog(TraceText("hPlugin: %s, ItemsNumber: %d, OpMode: %d", HandleText(hPlugin).c_str(),
                       ItemsNumber, OpMode),
             trFunctionEnter, "DeleteFiles", 128);
    if (hPlugin == PLUGIN_HANDLE) {
      TPanelInfo info{};
      if (StartupInfo.Control != nullptr) {
        StartupInfo.Control(PLUGIN_HANDLE, FCTL_GETPANELSHORTINFO, &info);
      }
      int32_t cursor = info.CurrentItem;
      RemoveEntries(PanelItem, ItemsNumber, cursor);
      PlayerWakeMonitor();  // the status line counts the entries
      SavePlaylist();
      TPanelRedrawInfo redraw{cursor, info.TopPanelItem};
      if (StartupInfo.Control != nullptr) {
        StartupInfo.Control(PLUGIN_HANDLE, FCTL_REDRAWPANEL, &redraw);
      }
      result = 1;
    }
    TraceLog("", trFunctionLeave, "DeleteFiles", 128);
  } catch (...) {
    TraceCaught("DeleteFiles");
  }
  return result;
}

}  // extern "C"
