// Lirovanto.cpp: the plugin's lifecycle entry points and the tables it hands to the host.
//
// SetStartupInfo, GetPluginInfo, OpenPlugin, GetOpenPluginInfo, ClosePlugin and ExitFAR. The
// host calls them on its main thread, one at a time. No exception leaves any of them.
#include <cstdio>
#include <string>

#include "playback/Player.h"
#include "playlist/PanelPlay.h"
#include "playlist/Playlist.h"
#include "plugin/PlayerKeys.h"
#include "plugin/PluginsMenu.h"
#include "plugin/MprisServer.h"
#include "plugin/RemoteServer.h"
#include "plugin/core/BoxCatcher.h"
#include "plugin/core/Messages.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Caught.h"
#include "trace/Trace.h"

namespace {

// The playlist panel's tables, built in SetStartupInfo and handed out by GetOpenPluginInfo.
const char* const MyColumnTitles[3] = {" /No", "Title", "Time"};
char MyColumnWidths[24] = "4,0,5";  // the number column widens for lists beyond 999
TPanelMode MyPanelModeArr[1] = {};
TKeyBarTitles MyKeyBarTitles = {};

// The menu entries handed out by GetPluginInfo; valid until its next call.
std::string MyDiskMenuString;
std::string MyPluginMenuString;
const char* MyDiskMenuStrings[1] = {nullptr};
const char* MyPluginMenuStrings[1] = {nullptr};

const char* const CommandPrefix = "player:lirovanto";

// Label followed by the handle as "$%0.8x": at least eight upper-case hexadecimal digits.
// A fixed buffer, so that the frequent GetOpenPluginInfo allocates nothing for its trace.
struct THandleText {
  char Text[40];
  THandleText(const char* Label, HANDLE32 Handle) {
    std::snprintf(Text, sizeof Text, "%s$%08X", Label, Handle);
  }
};

void BuildPanelTables() {
  MyPanelModeArr[0] = TPanelMode{};
  MyPanelModeArr[0].ColumnTypes = "C0,Z,C1";
  MyPanelModeArr[0].ColumnWidths = MyColumnWidths;
  MyPanelModeArr[0].ColumnTitles = MyColumnTitles;

  MyKeyBarTitles = TKeyBarTitles{};
  MyKeyBarTitles.CtrlTitles[7 - 1] = "";
  MyKeyBarTitles.CtrlTitles[8 - 1] = "";
  MyKeyBarTitles.CtrlTitles[9 - 1] = "";
  MyKeyBarTitles.CtrlTitles[10 - 1] = GetMsg(MsgKeyBarTitle);
}

// Makes the number column wide enough for the highest entry number and the mark after it, four
// characters at least, so that no number is cut into another (10000 into "1000").
void FitNumberColumn() {
  std::size_t count = 0;
  {
    std::lock_guard lock(PlayerLock);
    count = Playlist.size();
  }
  int digits = 1;
  for (std::size_t rest = count; rest >= 10; rest /= 10) ++digits;
  const int width = digits + 1;  // and the playing entry's mark
  std::snprintf(MyColumnWidths, sizeof MyColumnWidths, "%d,0,5", width > 4 ? width : 4);
}

void PresetSharedState() {
  std::lock_guard lock(PlayerLock);
  Playlist.clear();
  PlaylistIndex = -1;
  StoredPlaylistUnread = false;
  Playing = false;
  TrackPaused = false;
  PlayingTitle.clear();
  PlayerThread = nullptr;
  PlayerWindowOverPanels = false;
  FmodSystem = nullptr;
  FmodSound = nullptr;
  FmodChannel = nullptr;
}

// Brings back the track that was playing when the player last ended, with the playlist it
// belongs to; it plays at once only when the user asked for that. With resuming switched off
// the list starts afresh from its first entry.
void ResumePlaying() {
  const TPlayerOptions options = PlayerGetOptions();
  TResumePoint point;
  if (!options.Resume) {
    LoadPlaylist();
    std::lock_guard lock(PlayerLock);
    if (Playlist.empty()) return;
    point.File = Playlist.front().Path + Playlist.front().FileName;
    point.Index = 0;
  } else if (!LoadResumePoint(point)) {
    return;
  }
  LoadPlaylist();
  PlayerResume(point, options.AutoPlay);
}

// Enter on the playlist panel: the entry becomes the current one by the user's choice and
// plays.
void PlayChosenEntry(std::int32_t Index) {
  PlayerChoose(Index);
  PlayerPlay(true);
}

void CycleMode() { PlayerCycleMode(); }

HANDLE32 RouteOpen(int32_t OpenFrom) {
  switch (OpenFrom) {
    case OPEN_DISKMENU:
    case OPEN_COMMANDLINE: return PLUGIN_HANDLE;
    case OPEN_PLUGINSMENU:
    case OPEN_EDITOR:
    case OPEN_VIEWER: return DoPluginsMenu(OpenFrom);
    default:  // find list, shortcut and every unknown code
      return INVALID_HANDLE_VALUE32;
  }
}

}  // namespace

extern "C" {

void SetStartupInfo(const TPluginStartupInfo* Info) {
  try {
    TraceLog("", trFunctionEnter, "SetStartupInfo", 128);
    if (Info != nullptr) StartupInfo = *Info;
    PresetSharedState();
    PanelSetPlayEntry(&PlayChosenEntry);
    PanelSetCycleMode(&CycleMode);
    PlayerSetLengthStore(&StoreEntryTime);
    // A box of the start (no sound server, say) waits for the user: it is shown once the
    // remote control and the media keys are up, so that they answer meanwhile.
    TBoxCatcher startBoxes;
    PlayerInit();
    ResumePlaying();
    RegisterPlayerKeys();
    RemoteServerStart();
    MprisServerStart();
    BuildPanelTables();
    GetMsgLongTitle = GetMsgNew(MsgLongTitle);
    startBoxes.ShowCaught();
    TraceLog("", trFunctionLeave, "SetStartupInfo", 128);
  } catch (...) {
    TraceCaught("SetStartupInfo");
  }
}

void GetPluginInfo(TPluginInfo* Info) {
  try {
    TraceLog("", trFunctionEnter, "GetPluginInfo", 128);
    MyDiskMenuString = GetMsg(MsgShortTitle);
    MyPluginMenuString = LongTitleText();
    MyDiskMenuStrings[0] = MyDiskMenuString.c_str();
    MyPluginMenuStrings[0] = MyPluginMenuString.c_str();
    if (Info != nullptr) {
      Info->StructSize = sizeof(TPluginInfo);
      Info->Flags = PF_PRELOAD | PF_EDITOR | PF_VIEWER | PF_FULLCMDLINE;
      Info->DiskMenuStrings = MyDiskMenuStrings;
      Info->DiskMenuStringsNumber = 1;
      Info->PluginMenuStrings = MyPluginMenuStrings;
      Info->PluginMenuStringsNumber = 1;
      Info->CommandPrefix = CommandPrefix;
      Info->Reserved = 0;
    }
    TraceLog("", trFunctionLeave, "GetPluginInfo", 128);
  } catch (...) {
    TraceCaught("GetPluginInfo");
  }
}

HANDLE32 OpenPlugin(int32_t OpenFrom, intptr_t Item) {
  HANDLE32 result = INVALID_HANDLE_VALUE32;
  try {
    TraceLog("OpenFrom: " + std::to_string(OpenFrom) + ", Item: " + std::to_string(Item),
             trFunctionEnter, "OpenPlugin", 128);
    LoadPlaylist();
    result = RouteOpen(OpenFrom);
    TraceLog(THandleText("Result: ", result).Text, trFunctionLeave, "OpenPlugin", 128);
  } catch (...) {
    TraceCaught("OpenPlugin");
  }
  return result;
}

void GetOpenPluginInfo(HANDLE32 hPlugin, TOpenPluginInfo* Info) {
  try {
    TraceLog(THandleText("hPlugin: ", hPlugin).Text, trFunctionEnter, "GetOpenPluginInfo", 64);
    if (hPlugin == PLUGIN_HANDLE && Info != nullptr) {
      FitNumberColumn();
      Info->StructSize = sizeof(TOpenPluginInfo);
      Info->Flags = OPIF_SHOWPRESERVECASE | OPIF_NOSIZEORTIME;
      Info->HostFile = nullptr;
      Info->CurDir = nullptr;
      Info->Format = "player";
      Info->PanelTitle = GetMsg(MsgPanelTitle);
      Info->InfoLines = nullptr;
      Info->InfoLinesNumber = 0;
      Info->DescrFiles = nullptr;
      Info->DescrFilesNumber = 0;
      Info->PanelModesArray = MyPanelModeArr;
      Info->PanelModesNumber = 1;
      Info->StartPanelMode = '0';
      Info->StartSortMode = SM_DEFAULT;
      Info->StartSortOrder = 0;
      Info->KeyBar = &MyKeyBarTitles;
      Info->ShortcutData = nullptr;
      Info->Reserved = 0;
    }
    TraceLog("", trFunctionLeave, "GetOpenPluginInfo", 64);
  } catch (...) {
    TraceCaught("GetOpenPluginInfo");
  }
}

void ClosePlugin(HANDLE32 hPlugin) {
  try {
    TraceLog(THandleText("hPlugin: ", hPlugin).Text, trFunctionEnter, "ClosePlugin", 128);
    if (hPlugin == PLUGIN_HANDLE) SavePlaylist();
    TraceLog("", trFunctionLeave, "ClosePlugin", 128);
  } catch (...) {
    TraceCaught("ClosePlugin");
  }
}

void ExitFAR(void) {
  try {
    TraceLog("", trFunctionEnter, "ExitFAR", 128);
    MprisServerStop();
    RemoteServerStop();
    PlayerDone();
    GetMsgLongTitle.reset();
    TraceLog("", trFunctionLeave, "ExitFAR", 128);
  } catch (...) {
    TraceCaught("ExitFAR");
  }
}

}  // extern "C"
