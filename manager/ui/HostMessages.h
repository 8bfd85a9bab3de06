// HostMessages.h: the file manager's own texts, numbered as in its language files
// (lirovanto.CODE.lng); English is built in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

// The message numbers, in the order of the language files, grouped as the files group them.
// clang-format off
enum class Msg : int {
  // Key bar of the panels
  KeyHelp, KeyView, KeyEdit, KeyCopy, KeyMove, KeyDelete, KeyQuit, KeyPlugin,
  KeyLeft, KeyRight, KeyName, KeyExtension, KeyTime, KeySize, KeyUnsort, KeySort,
  // Key bar of the viewer and the editor
  KeySave, KeyPlugins,
  // Column titles, and the size column of folders
  ColumnName, ColumnDescription, ColumnSize, ColumnDate, ColumnTime, SizeUp, SizeFolder,
  // Disk menu
  DiskMenuLeft, DiskMenuRight, PlaceHome, PlaceRoot, PlaceMount,
  // Sort menu
  SortTitle, SortBottom, SortName, SortExtension, SortTime, SortSize, SortUnsorted,
  SortDescription, SortReversed, SortNotOffered,
  // Plugins
  PluginsTitle, NoPluginMenuItem, PluginsNotLoaded, NoPluginsFolder, PluginsFolderMissing,
  NotAPlugin,
  // Errors of the panels
  ErrorTitle, CannotReadFolderAbove, CannotOpenFolder, CannotStartShell, CannotMakeCurrent,
  // Copy, move and delete
  CopyTitle, MoveTitle, CopyButton, MoveButton, CopyTo, MoveTo, QuotedName, ItemCount,
  CancelButton, CannotCopyOut, NoCopyBetweenFolders, OpenPluginOnOtherSide, PanelTakesNoFiles,
  DeleteTitle, DeleteButton, DeleteFrom, NoDeleteInFolder, PanelDeletesNothing,
  // View and edit
  ViewTitle, EditTitle, PluginItemsHaveNoPath, ViewerTitle, ViewerPosition, EditorTitle,
  EditorPosition, FileChanged, SaveBeforeClosing, SaveChoice, DontSaveChoice, CancelChoice,
  CannotOpenFile, CannotReadFile, CannotSaveFile, NotARegularFile, FileTooLarge,
  SaveTargetNotRegular, SaveFolderShared, SaveLinkForeign,
  // Help
  HelpTitle, NoHostHelp, NoSuchHelpTopic, NoHelpHere, CannotOpenHelp, NotAHelpFile, HelpEmpty,
  HelpTooLarge,
  // Message boxes
  OkButton,
  // Counts and sizes in the panels
  InfoFolder, InfoLink, ByteCount, SelectionFooter,
  // Lines of the settings file that were not used
  SettingsTitle, SettingsNotUsed, SettingsBadKey,
  Count
};
// clang-format on

// The text of `id` in the language set last.
std::string msg(Msg id);

// msg(id) with each "%s" replaced by the next of `args` ("" once they run out).
std::string msgf(Msg id, std::initializer_list<std::string_view> args);

// msgf(id, {shown}) with every "{one|other}" group in the form that goes with `count`
// (lirovanto::text::withPlural).
std::string msgCount(Msg id, std::uint64_t count, std::string_view shown);
// msgCount with the count itself as the text shown.
std::string msgCount(Msg id, std::uint64_t count);

// Takes the messages of a language file (see parseLanguageText); numbers the file lacks keep
// their English text. An empty list goes back to English.
void setHostMessages(const std::vector<std::string>& messages);

// The built-in English messages (the text of lirovanto.en.lng).
const std::vector<std::string>& englishHostMessages();

}  // namespace lv
