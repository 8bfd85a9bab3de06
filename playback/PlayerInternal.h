// PlayerInternal.h: what the engine shares with its monitor thread.
#pragma once

#include <cstdint>

// Counts the changes of the loaded sound (every stop and every start), under PlayerLock. A
// step that let go of the lock finds out by it whether another thread changed the track
// meanwhile.
extern std::uint64_t PlayerGeneration;

// The monitor's end of track: when the track of Generation is still the loaded one, Playing
// is still true and the playlist is not empty, moves to the next entry and starts it, in one
// exclusive step with the check.
void PlayerPlayNextAfterEnd(std::uint64_t Generation);
