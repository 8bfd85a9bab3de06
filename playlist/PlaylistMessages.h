// PlaylistMessages.h: the playlist's own message numbers in the host's language file, after
// the frame's TFarMsg numbers.
#pragma once

#include "plugin/core/Messages.h"

// "The playlist could not be saved", shown above the registry's reason.
inline constexpr TFarMsg MsgErrCantSave = static_cast<TFarMsg>(21);
// "The stored playlist could not be read", shown above the registry's reason, and the line
// below it saying that changes are not saved.
inline constexpr TFarMsg MsgErrCantLoad = static_cast<TFarMsg>(22);
inline constexpr TFarMsg MsgErrNotSaving = static_cast<TFarMsg>(23);
