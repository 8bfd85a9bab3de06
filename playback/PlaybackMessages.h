// PlaybackMessages.h: the playback engine's own message numbers in the host's language file,
// after those of the playlist.
#pragma once

#include "plugin/Messages.h"

// "A task of the player stopped after an error", shown above which thread and why.
inline constexpr TFarMsg MsgErrThreadDied = static_cast<TFarMsg>(24);
