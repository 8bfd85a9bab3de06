// PlaylistMessages.h: the playlist's own message numbers in the host's language file, after
// the frame's TFarMsg numbers.
#pragma once

#include "plugin/Messages.h"

// "The playlist could not be saved", shown above the registry's reason.
inline constexpr TFarMsg MsgErrCantSave = static_cast<TFarMsg>(21);
