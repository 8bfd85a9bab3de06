// PlayerKeys.h: the player's keys in every panel, viewer and editor, bound through the host's
// global keys (ACTL_SETGLOBALKEYS in host/Plugin.h).
#pragma once

#include <cstdint>
#include <span>

#include "Plugin.h"

enum TPlayerKeyAction : std::int32_t {
  pkTogglePlay,
  pkStop,
  pkSeekBack,
  pkSeekForward,
  pkPrevious,
  pkNext,
  pkVolumeDown,
  pkVolumeUp,
};

// The actions with their names in the host's settings and their default keys.
std::span<const TGlobalKey> PlayerKeyTable();
// Hands the table to the host; called from SetStartupInfo.
void RegisterPlayerKeys();
// Carries out one action (what the host calls for a bound key). Main thread, no lock held.
void RunPlayerKey(std::int32_t Action);
