// ConfigDialog.h: the configuration dialog, opened from the plugin's menu, and its message
// numbers in the host's language file, after the playback engine's.
#pragma once

#include "plugin/core/Messages.h"

// The dialog's title, labels and OK button; the names of the loudness settings.
inline constexpr TFarMsg MsgConfigTitle = static_cast<TFarMsg>(56);
inline constexpr TFarMsg MsgConfigMode = static_cast<TFarMsg>(57);
inline constexpr TFarMsg MsgConfigAutoPlay = static_cast<TFarMsg>(58);
inline constexpr TFarMsg MsgConfigResume = static_cast<TFarMsg>(59);
inline constexpr TFarMsg MsgConfigLoudness = static_cast<TFarMsg>(60);
inline constexpr TFarMsg MsgLoudnessOff = static_cast<TFarMsg>(61);
inline constexpr TFarMsg MsgLoudnessTrack = static_cast<TFarMsg>(62);
inline constexpr TFarMsg MsgLoudnessAlbum = static_cast<TFarMsg>(63);
inline constexpr TFarMsg MsgLoudnessAutomatic = static_cast<TFarMsg>(64);
inline constexpr TFarMsg MsgConfigPreamp = static_cast<TFarMsg>(65);
inline constexpr TFarMsg MsgConfigStep = static_cast<TFarMsg>(66);
inline constexpr TFarMsg MsgConfigTrace = static_cast<TFarMsg>(67);
inline constexpr TFarMsg MsgConfigSeverity = static_cast<TFarMsg>(68);
inline constexpr TFarMsg MsgConfigTraceFile = static_cast<TFarMsg>(69);
inline constexpr TFarMsg MsgConfigOk = static_cast<TFarMsg>(70);

// Shows the player's options and the trace settings as stored; on OK every change is used at
// once and stored. Main thread only.
void DoConfigDialog();
