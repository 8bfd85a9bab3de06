// StartupInfo.cpp: the plugin's copy of the host's service table and its long name.
#include "plugin/core/StartupInfo.h"

TPluginStartupInfo StartupInfo = {};
std::unique_ptr<char[]> GetMsgLongTitle;

const char* LongTitleText() noexcept {
  return GetMsgLongTitle != nullptr ? GetMsgLongTitle.get() : "";
}
