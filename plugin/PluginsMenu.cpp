// PluginsMenu.cpp: the plugin's own menu: player window, playlist, the configuration dialog,
// and saving the playlist as a playlist file.
#include "plugin/PluginsMenu.h"

#include <string>

#include "player_window/PlayerDialog.h"
#include "plugin/ConfigDialog.h"
#include "playlist/PlaylistMessages.h"
#include "playlist/SaveAs.h"
#include "plugin/core/Messages.h"
#include "plugin/core/StartupInfo.h"
#include "plugin/core/TextField.h"
#include "trace/Trace.h"

namespace {

// Shows the plugin's menu and carries out the chosen entry. Each row's value is both its index in
// items and the number Menu returns for it, so filling the array and switching on the choice agree
// through these constants. A choice that leads to the playlist panel is reported through the
// returned handle; the others finish their work before the function returns.
enum : int {
  miPlayer = 0,
  miPlaylist = 1,
  miSeparator = 2,
  miConfiguration = 3,
  miSaveAs = 4,
  miCount = 5
};

}  // namespace

HANDLE32 DoPluginsMenu(std::int32_t OpenFrom) {
  TraceLog("OpenFrom: " + std::to_string(OpenFrom), trFunctionEnter, "DoPluginsMenu", 128);

  // Zeroed first: the entries given no flags and the separator's empty text rely on it.
  TFarMenuItemEx items[miCount] = {};
  items[miPlayer].Flags = MIF_SELECTED;
  CopyTextField(items[miPlayer].Text, sizeof items[miPlayer].Text, GetMsg(MsgShowPlayer));
  if (OpenFrom == OPEN_EDITOR || OpenFrom == OPEN_VIEWER) items[miPlaylist].Flags = MIF_DISABLE;
  CopyTextField(items[miPlaylist].Text, sizeof items[miPlaylist].Text, GetMsg(MsgShowPlaylist));
  items[miSeparator].Flags = MIF_SEPARATOR;
  CopyTextField(items[miConfiguration].Text, sizeof items[miConfiguration].Text,
                GetMsg(MsgConfiguration));
  CopyTextField(items[miSaveAs].Text, sizeof items[miSaveAs].Text, GetMsg(MsgSaveAsMenu));

  // Stays -1 when the host offers no Menu, which falls to the default case and returns the invalid
  // handle.
  int32_t choice = -1;
  if (StartupInfo.Menu != nullptr) {
    // FMENU_USEEXT tells the host that the items are TFarMenuItemEx, so flag and array type must
    // change together.
    choice = StartupInfo.Menu(StartupInfo.ModuleNumber, -1, -1, 0,
                              FMENU_AUTOHIGHLIGHT | FMENU_USEEXT, GetMsg(MsgShortTitle), "",
                              "MainSelection", nullptr, nullptr, items, miCount);
  }

  HANDLE32 result = INVALID_HANDLE_VALUE32;
  switch (choice) {
    case miPlayer:
      if (DoPlayerDialog(OpenFrom) == idPlaylist) result = PLUGIN_HANDLE;
      break;
    case miPlaylist: result = PLUGIN_HANDLE; break;
    case miConfiguration: DoConfigDialog(); break;
    case miSaveAs: SavePlaylistAs(); break;
    default:  // cancelled or unknown
      break;
  }

  TraceLog("", trFunctionLeave, "DoPluginsMenu", 128);
  return result;
}
