// SaveAs.cpp: the "save playlist as" dialog and the write behind it.
#include "playlist/SaveAs.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "Plugin.h"
#include "Plural.h"
#include "playlist/AddMusic.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistMessages.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"
#include "plugin/core/TextField.h"

namespace {

enum : int { diBox, diPrompt, diName, diSave, diCancel, diCount };

// The name typed when the dialog closed with Save (the dialog runs on the main thread only).
std::string ChosenName;

intptr_t SaveAsProc(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2) {
  if (Msg == DN_CLOSE && Param1 == diSave) {
    char name[512] = {};
    StartupInfo.SendDlgMessage(hDlg, DM_GETTEXTPTR, diName, reinterpret_cast<intptr_t>(name));
    ChosenName.assign(name, strnlen(name, sizeof name));
  }
  return StartupInfo.DefDlgProc(hDlg, Msg, Param1, Param2);
}

std::string DefaultName() {
  char folder[4096];
  if (::getcwd(folder, sizeof folder) == nullptr) return "playlist.m3u8";
  std::string name = folder;
  if (name.back() != '/') name += '/';
  return name + "playlist.m3u8";
}

// A name the user typed: "~/" is the home folder, and a relative name is taken from the
// current folder.
std::string Expand(std::string Name) {
  const char* home = std::getenv("HOME");
  if (Name.rfind("~/", 0) == 0 && home != nullptr) Name = std::string(home) + Name.substr(1);
  if (!Name.empty() && Name.front() != '/') {
    const std::string folder = DefaultName();
    Name = folder.substr(0, folder.rfind('/') + 1) + Name;
  }
  return Name;
}

// The text of a box of this plugin: title, lines, then the buttons (FMSG_ALLINONE).
int32_t ShowBox(uint32_t Flags, const std::string& Lines, std::initializer_list<TFarMsg> Buttons) {
  if (StartupInfo.Message == nullptr) return -1;
  std::string text = std::string(GetMsg(MsgSaveAsTitle)) + '\n' + Lines;
  for (const TFarMsg button : Buttons) text += '\n' + std::string(GetMsg(button));
  return StartupInfo.Message(StartupInfo.ModuleNumber, Flags | FMSG_ALLINONE, "SavePlaylistAs",
                             reinterpret_cast<const char* const*>(text.c_str()), 0,
                             static_cast<int32_t>(Buttons.size()));
}

std::string Reason(const lirovanto::files::FileOutcome& Outcome) {
  using lirovanto::files::Refusal;
  switch (Outcome.refusal) {
    case Refusal::SharedFolder: return GetMsg(MsgSharedFolder);
    case Refusal::ForeignLink: return GetMsg(MsgForeignLink);
    case Refusal::NotRegularFile: return GetMsg(MsgNotAFile);
    case Refusal::None: break;
  }
  return std::strerror(Outcome.error);
}

void ShowWriteError(const std::string& Name, const lirovanto::files::FileOutcome& Outcome) {
  ShowBox(FMSG_WARNING | FMSG_MB_OK,
          std::string(GetMsg(MsgCantWritePlaylist)) + '\n' + Name + '\n' + Reason(Outcome), {});
}

// Whether the user wants the existing file Name replaced: asked once for a playlist file, and
// a second time, in warning colours, for any other file.
bool ConfirmReplace(const std::string& Name) {
  const bool playlist = IsPlaylistFileName(Name);
  const int32_t first =
      ShowBox(playlist ? 0 : FMSG_WARNING,
              FilledMsg(playlist ? MsgReplaceQuestion : MsgNotPlaylistQuestion, Name),
              {MsgReplaceButton, MsgCancelButton});
  if (first != 0) return false;
  return playlist || ShowBox(FMSG_WARNING, FilledMsg(MsgReallyReplace, Name),
                             {MsgReplaceButton, MsgCancelButton}) == 0;
}

void ShowSaved(const std::string& Name, std::size_t Listed) {
  std::string text = lirovanto::text::withPlural(GetMsg(MsgSavedEntries), Listed);
  if (const std::size_t at = text.find("%1"); at != std::string::npos) {
    text.replace(at, 2, std::to_string(Listed));
  }
  if (const std::size_t at = text.find("%2"); at != std::string::npos) text.replace(at, 2, Name);
  ShowBox(FMSG_MB_OK, text, {});
}

// Shows the dialog with Name in its field; false when it closed without Save, else Name is
// what was typed.
bool AskName(std::string& Name) {
  constexpr int width = 66;
  TFarDialogItem items[diCount] = {};
  const auto item = [&](int Index, int Type, int X1, int Y1, int X2, const char* Text) {
    items[Index].ItemType = Type;
    items[Index].X1 = X1;
    items[Index].Y1 = Y1;
    items[Index].X2 = X2;
    items[Index].Y2 = Y1;
    CopyTextField(items[Index].Data, sizeof items[Index].Data, Text);
  };
  item(diBox, DI_DOUBLEBOX, 3, 1, width - 4, GetMsg(MsgSaveAsTitle));
  items[diBox].Y2 = 6;
  item(diPrompt, DI_TEXT, 5, 2, width - 6, GetMsg(MsgSaveAsPrompt));
  item(diName, DI_EDIT, 5, 3, width - 6, Name.c_str());
  items[diName].Focus = 1;
  item(diSave, DI_BUTTON, 0, 5, 0, GetMsg(MsgSaveAsButton));
  items[diSave].Flags = DIF_CENTERGROUP;
  items[diSave].DefaultButton = 1;
  item(diCancel, DI_BUTTON, 0, 5, 0, GetMsg(MsgCancelButton));
  items[diCancel].Flags = DIF_CENTERGROUP;
  ChosenName.clear();
  const int32_t pressed =
      StartupInfo.DialogEx(StartupInfo.ModuleNumber, -1, -1, width, 8, "SavePlaylistAs", items,
                           diCount, 0, 0, SaveAsProc, 0);
  if (pressed != diSave || ChosenName.empty()) return false;
  Name = ChosenName;
  return true;
}

}  // namespace

bool IsPlaylistFileName(const std::string& Name) {
  const std::size_t dot = Name.rfind('.');
  if (dot == std::string::npos || Name.find('/', dot) != std::string::npos) return false;
  std::string extension = Name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "m3u" || extension == "m3u8" || extension == "pls";
}

lirovanto::files::FileOutcome WritePlaylistTo(const std::string& FullName, std::size_t* Listed) {
  std::vector<TFileToWrite> files;
  {
    std::lock_guard lock(PlayerLock);
    for (const TPlaylistEntry& entry : Playlist) {
      files.push_back({entry.Path + entry.FileName, entry.Desc, entry.Time});
    }
  }
  return WritePlaylistFile(FullName, files, Listed);
}

void SavePlaylistAs() {
  if (StartupInfo.DialogEx == nullptr) return;
  std::string typed = DefaultName();
  // A refused name or a replacement the user declined brings the dialog back with the name.
  while (AskName(typed)) {
    const std::string name = Expand(typed);
    const lirovanto::files::FileOutcome target = lirovanto::files::inspectFile(name);
    if (!target.ok()) {
      ShowWriteError(name, target);
      continue;
    }
    if (target.exists && !ConfirmReplace(target.path)) continue;
    std::size_t listed = 0;
    const lirovanto::files::FileOutcome written = WritePlaylistTo(name, &listed);
    if (!written.ok()) {
      ShowWriteError(name, written);
      return;
    }
    ShowSaved(written.path, listed);
    return;
  }
}
