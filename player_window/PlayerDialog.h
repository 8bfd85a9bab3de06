// PlayerDialog.h: the player window, a host dialog opened from the plugins menu.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Plugin.h"
#include "playback/PlayMode.h"

// Indices of the player window's items.
extern std::int32_t idAbout, idHelp, idTitle, idTime1, idTime2, idProgress, idPlayPause, idStop,
    idRewnd, idFForw, idPrev, idNext, idPlaylist, idMode;

// Size of the window: the width follows the texts of the transport buttons.
std::int32_t PlayerDialogWidth();
inline constexpr std::int32_t PlayerDialogHeight = 13;

// The playback mode's label in the window's bottom border, "[ repeat all ]", always as wide
// as the longest mode name makes it.
std::string PlayModeLabel(TPlayMode Mode);

// Shows the player window; returns the index of the item that closed it (idPlaylist asks for
// the playlist panel), or -1.
std::int32_t DoPlayerDialog(std::int32_t OpenFrom);

// The window's dialog procedure: playback through its buttons, keys and mouse, drawing of the
// big displays, and the refresh (DM_REFRESH) that its refresh thread asks for.
intptr_t PlayerDialogCallBack(HANDLE32 hDlg, std::int32_t Msg, std::int32_t Param1,
                              intptr_t Param2) noexcept;

// Length of a UTF-8 text in console columns (a wide character takes two).
std::int32_t TextLength(std::string_view Text);
// The start of a UTF-8 text that fits Count columns, filled up with spaces to exactly Count,
// never cut inside a character.
std::string FitText(std::string_view Text, std::int32_t Count);
