// PluginsMenu.h: the plugin's own menu, shown from the host's plugins menu.
#pragma once

#include <cstdint>

#include "Plugin.h"

// Shows the menu (player window, playlist, configuration, save as). Returns PLUGIN_HANDLE when the
// playlist panel is to open, else INVALID_HANDLE_VALUE32.
HANDLE32 DoPluginsMenu(std::int32_t OpenFrom);
