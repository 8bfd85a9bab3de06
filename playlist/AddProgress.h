// AddProgress.h: an add that shows how far it has come. The add runs on a thread of its own;
// the calling thread shows a progress box once it takes longer than half a second, updates it
// several times a second and asks whether to stop when the user presses Esc.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "playlist/AddMusic.h"

// CollectMusic on a worker thread, watched from this one. Empty when the user stopped the add
// and keeps nothing; when the user keeps what was read, the outcome is Stopped and holds it.
std::optional<TAddOutcome> CollectMusicWatched(FMOD_SYSTEM* System, const std::string& Folder,
                                               const std::vector<TAddItem>& Items);
