// PlaybackMessages.h: the playback engine's own message numbers in the host's language file,
// after the playlist's.
#pragma once

#include "plugin/core/Messages.h"

// "A task of the player stopped after an error", shown above which thread and why.
inline constexpr TFarMsg MsgErrThreadDied = static_cast<TFarMsg>(24);
// Shown in the status line in place of the title while no sound output plays.
inline constexpr TFarMsg MsgOutputLost = static_cast<TFarMsg>(25);
// Shown there for a few seconds once the output plays again.
inline constexpr TFarMsg MsgOutputBack = static_cast<TFarMsg>(26);
// Shown in the status line for a moment while a key changes the volume; "%1" is the volume.
inline constexpr TFarMsg MsgVolumeNotice = static_cast<TFarMsg>(47);
