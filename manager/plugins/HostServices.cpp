// HostServices.cpp: the services the plugin host answers: GetMsg, Control and AdvControl.
#include "plugins/HostServices.h"

#include <cstring>
#include <string>

#include "plugins/PluginHost.h"
#include "ui/Services.h"

using lv::PluginHost;

namespace {

// ACTL_SETGLOBALKEYS: binds the table under the plugin's file name without ".so".
intptr_t setGlobalKeys(int32_t moduleNumber, const TGlobalKeyTable* table) noexcept {
  // The callers are C functions in plugins, and an exception from building the name or the
  // bindings must not pass through them.
  try {
    PluginHost* host = PluginHost::current();
    lv::PluginModule* module = host ? host->byNumber(moduleNumber) : nullptr;
    // An unknown module number answers 0, the same as a table from which no key was bound.
    if (!module) return 0;
    std::string name = module->name();
    if (name.ends_with(".so")) name.resize(name.size() - 3);
    // A null table is passed on and removes the plugin's keys.
    return host->globalKeys().bind(name, table);
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

// The text belongs to the module, so the pointer holds only while the module is loaded and its
// messages are not read again.
const char* HostGetMsg(int32_t PluginNumber, int32_t MsgId) noexcept {
  PluginHost* host = PluginHost::current();
  lv::PluginModule* module = host ? host->byNumber(PluginNumber) : nullptr;
  return module ? module->message(MsgId) : "";
}

int32_t HostControl(HANDLE32 hPlugin, int32_t Command, void* Param) noexcept {
  PluginHost* host = PluginHost::current();
  // Read once into a local, because another thread may change the pointer between the test and the
  // call.
  lv::PanelControl* panels = host ? host->panelControl() : nullptr;
  if (panels) return panels->control(hPlugin, Command, Param);
  // Both queries clear a whole TPanelInfo, so the caller's record must have that size for the
  // short one too. A plugin that ignores the 0 then sees an empty panel.
  if ((Command == FCTL_GETPANELINFO || Command == FCTL_GETPANELSHORTINFO) && Param)
    std::memset(Param, 0, sizeof(TPanelInfo));
  return 0;
}

intptr_t HostAdvControl(int32_t ModuleNumber, int32_t Command, intptr_t Param) noexcept {
  // The command decides what Param is: a pointer for some, a plain number for others, unused for
  // the rest.
  switch (Command) {
    case ACTL_SETGLOBALKEYS:
      return setGlobalKeys(ModuleNumber, reinterpret_cast<const TGlobalKeyTable*>(Param));
    // The major number lands in the top byte and the minor in the next: version 2.5 gives 517 <<
    // 16, which is 0x02050000.
    case ACTL_GETFARVERSION: return (LIROVANTO_VERSION_MAJOR << 8 | LIROVANTO_VERSION_MINOR) << 16;
    case ACTL_GETCOLOR: return lv::uiColor(static_cast<int32_t>(Param));
    case ACTL_GETWINDOWINFO: return lv::uiWindowInfo(reinterpret_cast<TWindowInfo*>(Param));
    case ACTL_GETINTERFACESETTINGS: return static_cast<intptr_t>(lv::uiInterfaceSettings());
    case ACTL_GETCONSOLESIZE: return lv::uiConsoleSize(reinterpret_cast<COORD*>(Param));
    case ACTL_TAKEESCAPE: return lv::uiTakeEscape();
    case ACTL_SETCONSOLETITLE: return lv::uiSetConsoleTitle(reinterpret_cast<const char*>(Param));
    case ACTL_GETREPAINTGENERATION: return lv::uiRepaintGeneration();
    default: return 0;
  }
}

}  // extern "C"
