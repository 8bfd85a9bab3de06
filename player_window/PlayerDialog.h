// PlayerDialog.h: the player window, a host dialog opened from the plugins menu.
#pragma once

#include <cstdint>

// Indices of the player window's items.
extern std::int32_t idAbout, idHelp, idTitle, idTime1, idTime2, idProgress, idPlayPause, idStop,
    idRewnd, idFForw, idPrev, idNext, idPlaylist;

// Shows the player window; returns the index of the item that closed it (idPlaylist asks for
// the playlist panel), or -1.
std::int32_t DoPlayerDialog(std::int32_t OpenFrom);
