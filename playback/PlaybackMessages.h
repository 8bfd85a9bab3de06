// PlaybackMessages.h: the playback engine's own message numbers in the host's language file,
// after the playlist's.
#pragma once

#include "plugin/Messages.h"

// Shown in the status line in place of the title while no sound output plays.
inline constexpr TFarMsg MsgOutputLost = static_cast<TFarMsg>(22);
// Shown there for a few seconds once the output plays again.
inline constexpr TFarMsg MsgOutputBack = static_cast<TFarMsg>(23);
