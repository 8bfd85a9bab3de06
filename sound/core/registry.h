// registry.h: the process-wide tables of systems, sounds and channels behind the API handles.
#pragma once

#include "channel.h"
#include "handle_table.h"
#include "sound.h"
#include "system.h"

namespace lirovanto::sound {

struct Registry {
  HandleTable<System> systems{HandleKind::System};
  HandleTable<Sound> sounds{HandleKind::Sound};
  HandleTable<Channel> channels{HandleKind::Channel};
};

// Lives until the process ends (never destroyed, so late calls from other threads at exit
// still find valid tables).
Registry& registry();

// The version the library reports: major 1, minor 0, release 0, shown as "1.00.00".
inline constexpr uint32_t kLibraryVersion = 0x00010000;

}  // namespace lirovanto::sound
