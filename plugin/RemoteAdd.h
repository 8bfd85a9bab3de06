// RemoteAdd.h: the remote command's add: paths join the playlist through the playlist's add
// code while other requests go on, with a progress box on screen, and the add stops at once
// when told to (its client hangs up or the player ends, "cancel", the box's Stop).
#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

// Adds what the absolute Paths bring to the end of the playlist, as copying them onto the
// panel does, and has the panel read the list again. Paths that name nothing are left out and
// named in the answer: "ok", the number added, the number left out, then those paths. Throws
// std::runtime_error when the add is stopped before its end (nothing is added then, unless
// the user kept what was read).
std::vector<std::string> RemoteAdd(const std::vector<std::string>& Paths, std::stop_token Stop);

// Tells every remote add going on to stop; returns how many were told.
std::size_t CancelRemoteAdds();
