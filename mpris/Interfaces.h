// Interfaces.h: the two interfaces of the player's object on the bus, handled by a Server.
#pragma once

#include "mpris/Server.h"

namespace lirovanto::mpris {

inline constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// The track id of "no track".
inline constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Adds both interfaces at kObjectPath, handled by `server`; a negative errno on failure.
int addInterfaces(sd_bus* bus, Server& server);

}  // namespace lirovanto::mpris
