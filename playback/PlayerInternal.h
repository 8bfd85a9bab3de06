// PlayerInternal.h: what the engine shares with its monitor thread.
#pragma once

#include <cstdint>

// The monitor's end of track: when the track of Generation (a PlayerGeneration read under
// PlayerLock) is still the loaded one, Playing is still true and the playlist is not empty,
// moves to the next entry and starts it, in one exclusive step with the check.
void PlayerPlayNextAfterEnd(std::uint64_t Generation);
