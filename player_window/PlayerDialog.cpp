// PlayerDialog.cpp: the player window.
#include "player_window/PlayerDialog.h"

std::int32_t idAbout = 4, idHelp = 5, idTitle = 6, idTime1 = 7, idTime2 = 8, idProgress = 9,
             idPlayPause = 10, idStop = 11, idRewnd = 12, idFForw = 13, idPrev = 14,
             idNext = 15, idPlaylist = 17;

std::int32_t DoPlayerDialog(std::int32_t /*OpenFrom*/) { return -1; }
