// PlayerInternal.h: what the engine shares with its monitor thread.
#pragma once

#include <cstdint>

#include <string>

// The monitor's end of track: when the track of Generation (a PlayerGeneration read under
// PlayerLock) is still the loaded one, Playing is still true and the playlist is not empty,
// moves to the entry that follows in the playback mode and starts it, in one exclusive step
// with the check. An entry that cannot be opened is passed over with a note (no box), and the
// one after it tried, until one plays; when none of the list can, or nothing follows (the end
// in play-once mode), the track stops.
void PlayerPlayNextAfterEnd(std::uint64_t Generation);

// The engine's latest note for the status line (an entry passed over, a list of which nothing
// plays), "" when none is waiting. Each note is handed out once.
std::string PlayerTakeNote();
