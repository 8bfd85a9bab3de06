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
// The playback modes as the status line and the player window name them.
inline constexpr TFarMsg MsgModeRepeatAll = static_cast<TFarMsg>(48);
inline constexpr TFarMsg MsgModeRepeatOne = static_cast<TFarMsg>(49);
inline constexpr TFarMsg MsgModePlayOnce = static_cast<TFarMsg>(50);
inline constexpr TFarMsg MsgModeShuffle = static_cast<TFarMsg>(51);
// The status line's word in place of the time while the track is paused, or nothing plays.
inline constexpr TFarMsg MsgStatePaused = static_cast<TFarMsg>(52);
inline constexpr TFarMsg MsgStateStopped = static_cast<TFarMsg>(53);
// The status line's notes when the list plays on past an entry that cannot be opened ("%1"
// stands for its file name), and when no entry of the list can be played.
inline constexpr TFarMsg MsgSkippedEntry = static_cast<TFarMsg>(54);
inline constexpr TFarMsg MsgNothingPlayable = static_cast<TFarMsg>(55);
// The sound library's description of each result code, FMOD_OK's first, shown below the
// code and place of an error box; then the reasons why a file name leads nowhere.
inline constexpr TFarMsg MsgFmodErrorFirst = static_cast<TFarMsg>(71);
inline constexpr TFarMsg MsgNameLoops = static_cast<TFarMsg>(150);
inline constexpr TFarMsg MsgNameTooLong = static_cast<TFarMsg>(151);
inline constexpr TFarMsg MsgPathNotFolder = static_cast<TFarMsg>(152);
// The status line's note on a stored setting out of its range: "%1" its name, "%2" the value
// stored, "%3" the value used instead.
inline constexpr TFarMsg MsgBadSetting = static_cast<TFarMsg>(159);
