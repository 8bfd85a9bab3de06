// HostServices.cpp: the services the plugin host answers: GetMsg, Control and AdvControl.
#include "plugins/HostServices.h"

#include <cstring>

#include "plugins/PluginHost.h"
#include "ui/Services.h"

using lv::PluginHost;

extern "C" {

const char* HostGetMsg(int32_t PluginNumber, int32_t MsgId) noexcept {
  PluginHost* host = PluginHost::current();
  lv::PluginModule* module = host ? host->byNumber(PluginNumber) : nullptr;
  return module ? module->message(MsgId) : "";
}

int32_t HostControl(HANDLE32 hPlugin, int32_t Command, void* Param) noexcept {
  PluginHost* host = PluginHost::current();
  lv::PanelControl* panels = host ? host->panelControl() : nullptr;
  if (panels) return panels->control(hPlugin, Command, Param);
  if ((Command == FCTL_GETPANELINFO || Command == FCTL_GETPANELSHORTINFO) && Param)
    std::memset(Param, 0, sizeof(TPanelInfo));
  return 0;
}

intptr_t HostAdvControl(int32_t ModuleNumber, int32_t Command, intptr_t Param) noexcept {
  (void)ModuleNumber;
  switch (Command) {
    case ACTL_GETFARVERSION: return (LIROVANTO_VERSION_MAJOR << 8 | LIROVANTO_VERSION_MINOR) << 16;
    case ACTL_GETCOLOR: return lv::uiColor(static_cast<int32_t>(Param));
    case ACTL_GETWINDOWINFO: return lv::uiWindowInfo(reinterpret_cast<TWindowInfo*>(Param));
    case ACTL_GETINTERFACESETTINGS: return static_cast<intptr_t>(lv::uiInterfaceSettings());
    case ACTL_GETCONSOLESIZE: return lv::uiConsoleSize(reinterpret_cast<COORD*>(Param));
    case ACTL_SETCONSOLETITLE: return lv::uiSetConsoleTitle(reinterpret_cast<const char*>(Param));
    default: return 0;
  }
}

}  // extern "C"
