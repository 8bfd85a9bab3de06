// HostServices.h: the services of the startup record that the plugin host answers (the UI
// core answers the others, see ui/Services.h; plugins/ServiceTable.cpp joins them).
//
// Each may be called from any thread, never calls into a plugin and lets no exception out.
#pragma once

#include "Plugin.h"

extern "C" {
// The plugin's message MsgId from its language file; "" for an unknown plugin or message.
const char* HostGetMsg(int32_t PluginNumber, int32_t MsgId) noexcept;
// FCTL_* through the panels window; without one, panel queries answer a zeroed record and 0.
int32_t HostControl(HANDLE32 hPlugin, int32_t Command, void* Param) noexcept;
// ACTL_*: the host's version here, windows, colours, settings and console size from the UI core.
intptr_t HostAdvControl(int32_t ModuleNumber, int32_t Command, intptr_t Param) noexcept;
}
