// RemoteMessages.h: the remote control's own message numbers in the host's language file,
// after the playback engine's.
#pragma once

#include "plugin/core/Messages.h"

// Shown in the status line when the player cannot serve the remote command: another player
// of the user answers at the socket already, the socket's folder is not the user's alone
// ("%1" is the folder), or anything else ("%1" is the reason).
inline constexpr TFarMsg MsgRemoteTaken = static_cast<TFarMsg>(153);
inline constexpr TFarMsg MsgRemoteFolder = static_cast<TFarMsg>(154);
inline constexpr TFarMsg MsgRemoteFailed = static_cast<TFarMsg>(155);
// The button of a remote add's progress box that closes the box and lets the add go on.
inline constexpr TFarMsg MsgHideButton = static_cast<TFarMsg>(156);
