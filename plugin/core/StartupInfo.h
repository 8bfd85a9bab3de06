// StartupInfo.h: the host's service table as the plugin keeps it, and the plugin's version and
// long name.
#pragma once

#include <memory>

#include "Plugin.h"

// The plugin's version, shown where a text carries "$LIROVANTO_VER$".
inline constexpr const char* sLirovantoVersion = "0.46";

// The plugin's copy of the host's service table, taken whole in SetStartupInfo and kept until
// unload. Every call into the host goes through it. Written before any plugin thread starts.
extern TPluginStartupInfo StartupInfo;

// The plugin's long name with its placeholders filled: made in SetStartupInfo, released in
// ExitFAR; null counts as empty (see LongTitleText).
extern std::unique_ptr<char[]> GetMsgLongTitle;

// GetMsgLongTitle, or "" while it is null.
const char* LongTitleText() noexcept;
