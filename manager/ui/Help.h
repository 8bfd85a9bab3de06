// Help.h: the help viewer over plugin help files (topics, links, history) and the look-up of a
// plugin's help file.
#pragma once

#include <cstdint>
#include <string>

namespace lv {

// The help file of a plugin: beside its shared object, NAME.<lang>.hlp, else NAME.en.hlp.
// "" when there is none.
std::string helpFileForModule(const std::string& moduleName, const std::string& language);

// Shows `topic` (empty: Contents) of a help file in the help window, modally on the calling
// thread. Returns false (and shows an error box) when the file or topic cannot be read.
bool showHelpFile(const std::string& path, const std::string& topic);

// Shows a topic of the help file of the plugin with this number (see uiRegisterPlugin).
bool showPluginHelp(int32_t pluginNumber, const std::string& topic);

}  // namespace lv
