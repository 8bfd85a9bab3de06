// SaveAs.cpp: the "save playlist as" dialog and the write behind it.
#include "playlist/SaveAs.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "Plugin.h"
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

void ShowWriteError(const std::string& Name, int Error) {
  if (StartupInfo.Message == nullptr) return;
  const std::string text = std::string(LongTitleText()) + '\n' + GetMsg(MsgCantWritePlaylist) +
                           '\n' + Name + '\n' + std::strerror(Error);
  StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK,
                      "SavePlaylistAs", reinterpret_cast<const char* const*>(text.c_str()), 0, 0);
}

}  // namespace

int WritePlaylistTo(const std::string& FullName) {
  std::vector<TFileToWrite> files;
  {
    std::lock_guard lock(PlayerLock);
    for (const TPlaylistEntry& entry : Playlist) {
      files.push_back({entry.Path + entry.FileName, entry.Desc, entry.Time});
    }
  }
  return WritePlaylistFile(FullName, files);
}

void SavePlaylistAs() {
  if (StartupInfo.DialogEx == nullptr) return;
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
  item(diName, DI_EDIT, 5, 3, width - 6, DefaultName().c_str());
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
  if (pressed != diSave || ChosenName.empty()) return;
  const std::string name = Expand(ChosenName);
  if (const int error = WritePlaylistTo(name); error != 0) ShowWriteError(name, error);
}
