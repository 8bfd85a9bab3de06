// Services.h: the UI services of the plugin interface as C functions, and the answers the
// host's AdvControl needs from the UI core. plugins/ServiceTable.cpp puts them into the
// TPluginStartupInfo table.
//
// Every function may be called from any thread and never lets an exception out. Without a
// running Ui they do nothing and return -1 (or 0 where the result is a count or a flag).
#pragma once

#include <string>

#include "Plugin.h"

extern "C" {
int32_t UiMenu(int32_t PluginNumber, int32_t X, int32_t Y, int32_t MaxHeight, uint32_t Flags,
               const char* Title, const char* Bottom, const char* HelpTopic,
               const int32_t* BreakKeys, int32_t* BreakCode, const void* Items,
               int32_t ItemsNumber) noexcept;
int32_t UiMessage(int32_t PluginNumber, uint32_t Flags, const char* HelpTopic,
                  const char* const* Items, int32_t ItemsNumber, int32_t ButtonsNumber) noexcept;
int32_t UiDialogEx(int32_t PluginNumber, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                   const char* HelpTopic, TFarDialogItem* Items, int32_t ItemsNumber,
                   uint32_t Reserved, uint32_t Flags, FARWINDOWPROC DlgProc,
                   intptr_t Param) noexcept;
intptr_t UiSendDlgMessage(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2) noexcept;
intptr_t UiDefDlgProc(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2) noexcept;
void UiText(int32_t X, int32_t Y, int32_t Color, const char* Str) noexcept;
int32_t UiShowHelp(const char* ModuleName, const char* Topic, uint32_t Flags) noexcept;
}

namespace lv {

// ---- answers for AdvControl ----
int32_t uiWindowInfo(TWindowInfo* info) noexcept;  // ACTL_GETWINDOWINFO (Pos -1: current)
int32_t uiColor(int32_t paletteIndex) noexcept;    // ACTL_GETCOLOR: console attribute
uint32_t uiInterfaceSettings() noexcept;           // ACTL_GETINTERFACESETTINGS: FIS_* bits
int32_t uiConsoleSize(COORD* size) noexcept;       // ACTL_GETCONSOLESIZE: 1 when filled
int32_t uiTakeEscape() noexcept;                   // ACTL_TAKEESCAPE: 1 when Esc was waiting
intptr_t uiRepaintGeneration() noexcept;           // ACTL_GETREPAINTGENERATION; 0 without a UI

// ---- settings the file manager gives the UI core ----
void uiSetKeyBarShown(bool shown) noexcept;  // reported as FIS_SHOWKEYBAR
// ACTL_SETCONSOLETITLE: the terminal's title from a plugin's text (null: the terminal's own),
// its control characters written out and cut to a sane length. 1 when a screen is up.
int32_t uiSetConsoleTitle(const char* title) noexcept;
// Language code of help files ("en", "ru"); English is the fallback.
void uiSetLanguage(const std::string& code);
std::string uiLanguage();
// Which plugin a PluginNumber names: the full path of its shared object. Menu, Message and
// DialogEx look their help topics up in that plugin's help file.
void uiRegisterPlugin(int32_t pluginNumber, const std::string& moduleName);
std::string uiPluginModule(int32_t pluginNumber);  // "" when unknown

}  // namespace lv
