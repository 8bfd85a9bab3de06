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
// The summary of an add: how many entries were added and how many of them were in the list
// already, then what was left out and why. "%1" stands for a count, "%2" for some names.
inline constexpr TFarMsg MsgAdded = static_cast<TFarMsg>(27);
inline constexpr TFarMsg MsgAddedDuplicates = static_cast<TFarMsg>(28);
inline constexpr TFarMsg MsgNotRead = static_cast<TFarMsg>(29);
inline constexpr TFarMsg MsgFoldersUnread = static_cast<TFarMsg>(30);
inline constexpr TFarMsg MsgListedMissing = static_cast<TFarMsg>(31);
inline constexpr TFarMsg MsgAddresses = static_cast<TFarMsg>(32);
// Further lines of the summary of an add: files in folders that are not music, and playlist
// files nested too deeply to be read. Groups "{...|...}" give the forms that go with the count.
inline constexpr TFarMsg MsgNotMusic = static_cast<TFarMsg>(157);
inline constexpr TFarMsg MsgTooDeep = static_cast<TFarMsg>(158);
// The "save playlist as" dialog: its title, prompt and buttons, and the line over the file
// name and reason when the file could not be written.
inline constexpr TFarMsg MsgSaveAsTitle = static_cast<TFarMsg>(33);
inline constexpr TFarMsg MsgSaveAsPrompt = static_cast<TFarMsg>(34);
inline constexpr TFarMsg MsgSaveAsButton = static_cast<TFarMsg>(35);
inline constexpr TFarMsg MsgCancelButton = static_cast<TFarMsg>(36);
inline constexpr TFarMsg MsgCantWritePlaylist = static_cast<TFarMsg>(37);
// The plugins menu item that opens the dialog.
inline constexpr TFarMsg MsgSaveAsMenu = static_cast<TFarMsg>(38);
// The progress box of a long add: its title, the counts and the hint, then the question Esc
// asks and its three answers.
inline constexpr TFarMsg MsgAddingTitle = static_cast<TFarMsg>(39);
inline constexpr TFarMsg MsgAddLooked = static_cast<TFarMsg>(40);
inline constexpr TFarMsg MsgAddRead = static_cast<TFarMsg>(41);
inline constexpr TFarMsg MsgAddEscHint = static_cast<TFarMsg>(42);
inline constexpr TFarMsg MsgStopAdding = static_cast<TFarMsg>(43);
inline constexpr TFarMsg MsgStopButton = static_cast<TFarMsg>(44);
inline constexpr TFarMsg MsgKeepReadButton = static_cast<TFarMsg>(45);
inline constexpr TFarMsg MsgContinueButton = static_cast<TFarMsg>(46);
// After a save: "Saved %1 entries to %2", its forms by count separated by '|'.
inline constexpr TFarMsg MsgSavedEntries = static_cast<TFarMsg>(160);
// The questions before an existing file is replaced ("%1" is its name), the second one asked
// only for a file that is not a playlist file, and the button that replaces it.
inline constexpr TFarMsg MsgReplaceQuestion = static_cast<TFarMsg>(161);
inline constexpr TFarMsg MsgNotPlaylistQuestion = static_cast<TFarMsg>(162);
inline constexpr TFarMsg MsgReallyReplace = static_cast<TFarMsg>(163);
inline constexpr TFarMsg MsgReplaceButton = static_cast<TFarMsg>(164);
// Why a name is not written although the system would allow it.
inline constexpr TFarMsg MsgSharedFolder = static_cast<TFarMsg>(165);
inline constexpr TFarMsg MsgForeignLink = static_cast<TFarMsg>(166);
inline constexpr TFarMsg MsgNotAFile = static_cast<TFarMsg>(167);
