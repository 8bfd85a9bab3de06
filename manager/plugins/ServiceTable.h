// ServiceTable.h: the services a plugin's startup record points to.
#pragma once

#include "Plugin.h"

namespace lv {

// Fills the function fields of a startup record with the service that answers each of them.
void fillServices(TPluginStartupInfo& info);

}  // namespace lv
