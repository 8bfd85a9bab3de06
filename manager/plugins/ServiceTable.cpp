// ServiceTable.cpp: which function answers which service of a plugin's startup record.
//
// Each service keeps its implementation where its work is done: the UI core answers what draws
// or asks the user (ui/Services.h), the plugin host answers what needs the loaded plugins or
// the panels (plugins/HostServices.h). This table is the one place that joins them.
#include "plugins/ServiceTable.h"

#include <cstddef>

#include "plugins/HostServices.h"
#include "ui/Services.h"

namespace lv {

// A service added to the record, or one moved out of the run below, fails here until the
// table is brought up to date.
static_assert(offsetof(TPluginStartupInfo, ShowHelp) - offsetof(TPluginStartupInfo, Menu) ==
                  9 * sizeof(FARAPISHOWHELP),
              "the ten services are one run of pointers from Menu to ShowHelp");
static_assert(offsetof(TPluginStartupInfo, ShowHelp) + sizeof(FARAPISHOWHELP) ==
                  sizeof(TPluginStartupInfo),
              "ShowHelp is the last field of the startup record");

void fillServices(TPluginStartupInfo& info) {
  // In the order of TPluginStartupInfo.
  info.Menu = UiMenu;                      // ui: runMenu
  info.Message = UiMessage;                // ui: messageBox
  info.GetMsg = HostGetMsg;                // host: the plugin's language file
  info.Control = HostControl;              // host: the panels window's PanelControl
  info.Text = UiText;                      // ui: Screen::pluginText
  info.DialogEx = UiDialogEx;              // ui: runDialog
  info.SendDlgMessage = UiSendDlgMessage;  // ui: sendDialogMessage
  info.DefDlgProc = UiDefDlgProc;          // ui: defaultDialogProc
  info.AdvControl = HostAdvControl;        // host: version; the rest from the ui's answers
  info.ShowHelp = UiShowHelp;              // ui: showHelpFile
}

}  // namespace lv
