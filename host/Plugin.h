// Plugin.h: the contract between the console host (manager/) and its plugins.
//
// Records, constants and service signatures of the 8-bit plugin interface. The plugin, the host
// and their tests all compile against this one file, so any disagreement fails to build.
// Conventions of this platform:
//   - every 8-bit string is UTF-8;
//   - panel and dialog handles are 32-bit ids, never pointers;
//   - a parameter that may carry a pointer is pointer-sized (intptr_t or a pointer type);
//   - StructSize holds sizeof of the record as declared here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Handles --------------------------------------------------------------------------------

typedef uint32_t HANDLE32;

#define PLUGIN_HANDLE 0xBA51C810u           // the playlist panel's handle (a HANDLE32)
#define INVALID_HANDLE_VALUE32 0xFFFFFFFFu  // "no panel", and "the active panel" (a HANDLE32)

// ---- Small console records ------------------------------------------------------------------

typedef struct COORD {
  int16_t X;
  int16_t Y;
} COORD;

typedef struct SMALL_RECT {  // inclusive on all sides
  int16_t Left;
  int16_t Top;
  int16_t Right;
  int16_t Bottom;
} SMALL_RECT;

typedef struct TRect {  // inclusive, absolute screen cells
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
} TRect;

// Mouse event as handed to dialog procedures (DN_MOUSECLICK). Positions are relative to the
// clicked item's top-left cell.
typedef struct MOUSE_EVENT_RECORD {
  COORD dwMousePosition;
  uint32_t dwButtonState;
  uint32_t dwControlKeyState;
  uint32_t dwEventFlags;
} MOUSE_EVENT_RECORD;

#define FROM_LEFT_1ST_BUTTON_PRESSED 0x0001u
#define RIGHTMOST_BUTTON_PRESSED 0x0002u
#define MOUSE_MOVED 0x0001u
#define DOUBLE_CLICK 0x0002u
#define MOUSE_WHEELED 0x0004u

// ---- Files and panel items ------------------------------------------------------------------

typedef struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
} FILETIME;

#define FAR_MAX_PATH 260

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

typedef struct TFarFindData {
  uint32_t dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  char cFileName[FAR_MAX_PATH];  // may lack a terminator when full: read with strnlen
  char cAlternateFileName[14];
} TFarFindData;

// TPluginPanelItem.Flags
// The item the cursor starts on when the panel opens (the first read after OpenPlugin), an
// extension of this platform; later reads leave the cursor where it is.
#define PPIF_CURRENT 0x10000000u
#define PPIF_USERDATA 0x20000000u
#define PPIF_SELECTED 0x40000000u
#define PPIF_PROCESSDESCR 0x80000000u

typedef struct TPluginPanelItem {
  TFarFindData FindData;
  uint32_t PackSizeHigh;
  uint32_t PackSize;
  uint32_t Flags;
  uint32_t NumberOfLinks;  // handed back unchanged by the host wherever it returns items
  char* Description;
  char* Owner;
  char** CustomColumnData;
  int32_t CustomColumnNumber;
  uintptr_t UserData;
  uint32_t CRC32;
  uintptr_t Reserved[2];
} TPluginPanelItem;

// ---- Records the plugin fills ---------------------------------------------------------------

// TPluginInfo.Flags
#define PF_PRELOAD 0x0001u
#define PF_DISABLEPANELS 0x0002u
#define PF_EDITOR 0x0004u
#define PF_VIEWER 0x0008u
#define PF_FULLCMDLINE 0x0010u

typedef struct TPluginInfo {
  int32_t StructSize;
  uint32_t Flags;
  const char* const* DiskMenuStrings;
  const int32_t* DiskMenuNumbers;
  int32_t DiskMenuStringsNumber;
  const char* const* PluginMenuStrings;
  int32_t PluginMenuStringsNumber;
  const char* const* PluginConfigStrings;
  int32_t PluginConfigStringsNumber;
  const char* CommandPrefix;  // prefixes separated by ':'
  uint32_t Reserved;
} TPluginInfo;

typedef struct TPanelMode {
  const char* ColumnTypes;   // "N,Z,C0": N name, Z description, C0..C9 custom columns
  const char* ColumnWidths;  // "4,0,5": 0 takes the rest of the panel
  const char* const* ColumnTitles;
  int32_t FullScreen;
  int32_t DetailedStatus;
  int32_t AlignExtensions;
  int32_t CaseConversion;
  const char* StatusColumnTypes;
  const char* StatusColumnWidths;
  uint32_t Reserved[2];
} TPanelMode;

#define KEYBAR_KEYS 12

typedef struct TKeyBarTitles {  // index 0 is F1; null keeps the host's label, "" shows none
  const char* Titles[KEYBAR_KEYS];
  const char* CtrlTitles[KEYBAR_KEYS];
  const char* AltTitles[KEYBAR_KEYS];
  const char* ShiftTitles[KEYBAR_KEYS];
  const char* CtrlShiftTitles[KEYBAR_KEYS];
  const char* AltShiftTitles[KEYBAR_KEYS];
  const char* CtrlAltTitles[KEYBAR_KEYS];
} TKeyBarTitles;

typedef struct TInfoPanelLine {
  char Text[80];
  char Data[80];
  int32_t Separator;
} TInfoPanelLine;

// TOpenPluginInfo.Flags
#define OPIF_USEFILTER 0x0001u
#define OPIF_USESORTGROUPS 0x0002u
#define OPIF_USEHIGHLIGHTING 0x0004u
#define OPIF_ADDDOTS 0x0008u
#define OPIF_RAWSELECTION 0x0010u
#define OPIF_REALNAMES 0x0020u
#define OPIF_SHOWNAMESONLY 0x0040u
#define OPIF_SHOWRIGHTALIGNNAMES 0x0080u
#define OPIF_SHOWPRESERVECASE 0x0100u
// The items carry no file sizes or times: the host offers no sort by them on this panel, and
// says so when one is asked for.
#define OPIF_NOSIZEORTIME 0x0200u

typedef struct TOpenPluginInfo {
  int32_t StructSize;
  uint32_t Flags;
  const char* HostFile;
  const char* CurDir;
  const char* Format;
  const char* PanelTitle;
  const TInfoPanelLine* InfoLines;
  int32_t InfoLinesNumber;
  const char* const* DescrFiles;
  int32_t DescrFilesNumber;
  const TPanelMode* PanelModesArray;
  int32_t PanelModesNumber;
  int32_t StartPanelMode;  // '0'..'9', or 0 for the host's choice
  int32_t StartSortMode;
  int32_t StartSortOrder;
  const TKeyBarTitles* KeyBar;
  const char* ShortcutData;
  uintptr_t Reserved;
} TOpenPluginInfo;

// ---- Codes the host passes to the plugin ----------------------------------------------------

// OpenPlugin(OpenFrom, Item)
#define OPEN_DISKMENU 0
#define OPEN_PLUGINSMENU 1
#define OPEN_FINDLIST 2
#define OPEN_SHORTCUT 3
#define OPEN_COMMANDLINE 4  // Item: const char* of the command text
#define OPEN_EDITOR 5
#define OPEN_VIEWER 6

// OpMode of the panel functions
#define OPM_SILENT 0x0001
#define OPM_FIND 0x0002
#define OPM_VIEW 0x0004
#define OPM_EDIT 0x0008
#define OPM_TOPLEVEL 0x0010
#define OPM_DESCR 0x0020

// Compare(..., Mode) and TOpenPluginInfo.StartSortMode
#define SM_DEFAULT 0
#define SM_UNSORTED 1
#define SM_NAME 2
#define SM_EXT 3
#define SM_MTIME 4
#define SM_CTIME 5
#define SM_ATIME 6
#define SM_SIZE 7
#define SM_DESCR 8
#define SM_OWNER 9
#define SM_NUMLINKS 10

// ProcessKey(..., ControlState)
#define PKF_CONTROL 0x0001u
#define PKF_ALT 0x0002u
#define PKF_SHIFT 0x0004u

// ---- Menus ----------------------------------------------------------------------------------

#define FMENU_SHOWAMPERSAND 0x0001u
#define FMENU_WRAPMODE 0x0002u
#define FMENU_AUTOHIGHLIGHT 0x0004u
#define FMENU_REVERSEAUTOHIGHLIGHT 0x0008u
#define FMENU_USEEXT 0x0020u

#define MIF_SELECTED 0x00010000u
#define MIF_CHECKED 0x00020000u
#define MIF_SEPARATOR 0x00040000u
#define MIF_DISABLE 0x00080000u

typedef struct TFarMenuItem {  // items of Menu without FMENU_USEEXT
  char Text[128];
  int32_t Selected;
  int32_t Checked;
  int32_t Separator;
} TFarMenuItem;

typedef struct TFarMenuItemEx {  // items of Menu with FMENU_USEEXT
  uint32_t Flags;
  char Text[128];
  uint32_t AccelKey;
  uint32_t Reserved;
  uintptr_t UserData;
} TFarMenuItemEx;

// ---- Message boxes --------------------------------------------------------------------------

#define FMSG_WARNING 0x00000001u
#define FMSG_ERRORTYPE 0x00000002u
#define FMSG_KEEPBACKGROUND 0x00000004u
#define FMSG_LEFTALIGN 0x00000010u
// Items is the text itself (a const char* cast to const char* const*), split at every '\n';
// the first line is the title. ItemsNumber is then ignored.
#define FMSG_ALLINONE 0x00000020u
#define FMSG_MB_OK 0x00010000u  // the host adds an OK button; ButtonsNumber is 0
// Without FMSG_MB_OK, ButtonsNumber 0 asks for a box without buttons that does not wait: the
// host shows it on top and Message returns 0 at once. The box lasts until the next such box
// replaces it, a window opens, or the calling thread's window loop runs again (for the main
// thread: its entry point has returned). A plugin busy in an entry point shows its progress
// this way, and asks ACTL_TAKEESCAPE whether the user wants to stop.

// ---- Dialogs --------------------------------------------------------------------------------

// Item types
#define DI_TEXT 0
#define DI_VTEXT 1
#define DI_SINGLEBOX 2
#define DI_DOUBLEBOX 3
#define DI_EDIT 4
#define DI_BUTTON 7
#define DI_CHECKBOX 8
#define DI_USERCONTROL 255

// Item flags. Bits 0-7 hold the colour attribute of DIF_SETCOLOR, so no flag lives there.
#define DIF_COLORMASK 0x000000FFu
#define DIF_SETCOLOR 0x00000100u
#define DIF_BOXCOLOR 0x00000200u
#define DIF_GROUP 0x00000400u
#define DIF_LEFTTEXT 0x00000800u
#define DIF_SHOWAMPERSAND 0x00002000u
// DIF_CENTERGROUP: the flagged items of one row (Y1), hidden ones left out, stand side by side
// in item order, one column apart, and the host centres the group in the dialog's width; their
// X1 and X2 are not used. Buttons of a box are laid out this way.
#define DIF_CENTERGROUP 0x00004000u
#define DIF_NOBRACKETS 0x00008000u
#define DIF_SEPARATOR 0x00010000u
#define DIF_SEPARATOR2 0x00020000u
#define DIF_BTNNOCLOSE 0x00040000u
#define DIF_CENTERTEXT 0x00080000u
#define DIF_HIDDEN 0x00100000u
#define DIF_NOFOCUS 0x00200000u
#define DIF_READONLY 0x00400000u
#define DIF_DISABLE 0x80000000u

typedef struct TFarDialogItem {
  int32_t ItemType;
  int32_t X1, Y1, X2, Y2;  // relative to the dialog's top-left corner
  int32_t Focus;
  union {
    intptr_t Reserved;
    int32_t Selected;
    void* VBuf;  // DI_USERCONTROL: no buffer (0) means the plugin draws the item itself
  } Param;
  uint32_t Flags;
  int32_t DefaultButton;
  char Data[512];
} TFarDialogItem;

typedef struct TFarDialogItemData {
  int32_t PtrLength;
  char* PtrData;
} TFarDialogItemData;

// Notifications the host sends to a dialog procedure (fixed values).
#define DN_CLOSE 1
#define DN_KEY 9
#define DN_FIRST 4096
#define DN_BTNCLICK 4097
#define DN_CTLCOLORDIALOG 4098
#define DN_CTLCOLORDLGITEM 4099
#define DN_CTLCOLORDLGLIST 4100
#define DN_DRAWDIALOG 4101
#define DN_DRAWDLGITEM 4102
#define DN_EDITCHANGE 4103
#define DN_ENTERIDLE 4104
#define DN_GOTFOCUS 4105
#define DN_HELP 4106
#define DN_HOTKEY 4107
#define DN_INITDIALOG 4108
#define DN_KILLFOCUS 4109
#define DN_LISTCHANGE 4110
#define DN_MOUSECLICK 4111
#define DN_DRAGGED 4112
#define DN_RESIZECONSOLE 4113
#define DN_MOUSEEVENT 4114
#define DN_DRAWDIALOGDONE 4115

// Messages a plugin sends with SendDlgMessage. They differ from every DN_ value and lie below
// DM_USER; every message from DM_USER up goes to the dialog procedure.
#define DM_FIRST 100
#define DM_CLOSE 101            // Param1: the closing item or -1
#define DM_ENABLE 102           // Param1: item, Param2: 1 enable, 0 disable, -1 query
#define DM_GETDLGITEM 103       // Param2: TFarDialogItem*
#define DM_SETDLGITEM 104       // Param2: const TFarDialogItem*
#define DM_GETDLGRECT 105       // Param2: SMALL_RECT*, absolute screen cells
#define DM_GETTEXT 106          // Param2: TFarDialogItemData*
#define DM_SETTEXT 107          // Param2: const TFarDialogItemData*, copied during the call
#define DM_GETTEXTPTR 108       // Param2: char[512]
#define DM_SETTEXTPTR 109       // Param2: const char*
#define DM_SHOWITEM 110         // Param2: 1 show, 0 hide, -1 toggle; always redraws the item
#define DM_GETITEMPOSITION 111  // Param2: SMALL_RECT*, relative to the dialog
#define DM_REDRAW 112
#define DM_SETFOCUS 113
#define DM_GETFOCUS 114
#define DM_GETCHECK 115
#define DM_SETCHECK 116
#define DM_USER 16384

// The player window's own refresh request.
#define DM_REFRESH (DM_USER + 1)

// ---- Panel control --------------------------------------------------------------------------

#define PTYPE_FILEPANEL 0
#define PTYPE_TREEPANEL 1
#define PTYPE_QVIEWPANEL 2
#define PTYPE_INFOPANEL 3

typedef struct TPanelInfo {
  int32_t PanelType;
  int32_t Plugin;                // 1 when a plugin panel is shown
  TRect PanelRect;               // frame included
  TPluginPanelItem* PanelItems;  // FCTL_GETPANELINFO only: display order, host-owned
  int32_t ItemsNumber;
  TPluginPanelItem* SelectedItems;
  int32_t SelectedItemsNumber;
  int32_t CurrentItem;
  int32_t TopPanelItem;
  int32_t Visible;
  int32_t Focus;
  int32_t ViewMode;
  int32_t SortMode;
  uint32_t Flags;
} TPanelInfo;

typedef struct TPanelRedrawInfo {
  int32_t CurrentItem;
  int32_t TopPanelItem;
} TPanelRedrawInfo;

#define FCTL_GETPANELINFO 1        // Param: TPanelInfo*, with items
#define FCTL_UPDATEPANEL 3         // Param: unused; reread the items
#define FCTL_REDRAWPANEL 5         // Param: const TPanelRedrawInfo* or null
#define FCTL_GETPANELSHORTINFO 26  // Param: TPanelInfo*, without items

// ---- Advanced control -----------------------------------------------------------------------

#define ACTL_GETFARVERSION 1
#define ACTL_GETCOLOR 4               // Param: palette index; answer: console attribute
#define ACTL_GETWINDOWINFO 9          // Param: TWindowInfo*
#define ACTL_GETINTERFACESETTINGS 16  // answer: FIS_* bits
#define ACTL_GETCONSOLESIZE 100       // Param: COORD*, the host screen in cells; answer 1
// Answer 1 when Esc was pressed since the last ask and no window took it meanwhile (the press
// is used up), else 0. For a plugin busy in an entry point, whose thread runs no loop.
#define ACTL_TAKEESCAPE 101

// Repaint generation, an extension of this platform: a number that moves on whenever the host
// changes the screen by its own drawing (a window drawn, opened, moved or closed, a resize),
// and never with a plugin's Text. While it stays the same, what a plugin wrote with Text is
// still on screen, so a plugin that keeps a line of its own there (redrawn from a thread) draws
// it again only when its text changes or the number moved. Param: unused. Answer: the number,
// never 0; a host without it answers 0 (then draw every time).
#define ACTL_GETREPAINTGENERATION 104

// Global keys, an extension of this platform: keys the host hands to a plugin from every file
// panel, viewer and editor, before the window itself sees them.
//   AdvControl(ModuleNumber, ACTL_SETGLOBALKEYS, (intptr_t)&Table)
// The host copies the table during the call. For each action it takes the user's key from its
// settings (manager.conf: "key.<plugin file name without .so>.<Name> = "Ctrl+Alt+P"", where ""
// or "none" unbinds the action), else DefaultKey. From then on, a press of a bound key while a
// file panel, the viewer or the editor is the top window goes to Proc(Id, Param) instead of the
// window. Proc is called like an entry point: on the main thread, with no lock of the host held,
// never after ExitFAR; it must return soon. A later call replaces the plugin's table; a null
// table or KeysNumber 0 removes it. Answer: the number of keys bound. The first plugin that
// binds a key keeps it.
#define ACTL_SETGLOBALKEYS 102

typedef void (*FARGLOBALKEYPROC)(int32_t Id, intptr_t Param);

typedef struct TGlobalKey {
  const char* Name;    // the action's name in the host's settings: letters, digits, '_'
  int32_t DefaultKey;  // a FarKeys.h code, 0 for none
  int32_t Id;          // handed to Proc
} TGlobalKey;

typedef struct TGlobalKeyTable {
  int32_t StructSize;
  const TGlobalKey* Keys;
  int32_t KeysNumber;
  FARGLOBALKEYPROC Proc;
  intptr_t Param;
} TGlobalKeyTable;
// Extension: the terminal's title. Param: const char* UTF-8 text, or 0 to give the terminal
// back the title it had before the host started (the host also does so when it exits). The
// host writes every control character out (escapeControls of ConsoleText.h), so no text can
// drive the terminal. Never blocks; answer 1 when the host has a terminal title to set.
#define ACTL_SETCONSOLETITLE 103

#define FIS_SHOWKEYBAR 0x00000008u

#define WTYPE_PANELS 1
#define WTYPE_VIEWER 2
#define WTYPE_EDITOR 3
#define WTYPE_DIALOG 4
#define WTYPE_VMENU 5
#define WTYPE_HELP 6

typedef struct TWindowInfo {
  int32_t Pos;  // -1: the current window
  int32_t WndType;
  int32_t Modified;
  int32_t Current;
  char TypeName[64];
  char Name[256];
} TWindowInfo;

// ---- Help -----------------------------------------------------------------------------------

#define FHELP_SELFHELP 0  // ModuleName names the plugin; Topic null opens the contents
#define FHELP_FARHELP 1
#define FHELP_CUSTOMFILE 2

// ---- Services -------------------------------------------------------------------------------

typedef intptr_t (*FARWINDOWPROC)(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2);

// ---- The host's services ---------------------------------------------------------------------
//
// Threads: the host's main thread makes every call into the entry points. Every service below
// may be called from any thread of the plugin; none lets an exception out. A service never
// calls back into the plugin while holding a lock of the host, but DialogEx, SendDlgMessage and
// DefDlgProc run the plugin's dialog procedure, so a plugin must not hold a lock of its own
// around them (nor around Message and Menu, which wait for the user).
//
//   GetMsg          Never blocks. The text stays valid until the plugin is unloaded.
//   Menu, Message,  Block the calling thread until the user closes the window. A window opened
//   DialogEx,       by a background thread goes on top and takes the keys; the main loop and
//   ShowHelp        the other threads go on meanwhile.
//                   A Message without buttons (see FMSG_MB_OK) returns at once.
//   SendDlgMessage, Run the dialog procedure on the calling thread and return when it has
//   DefDlgProc      handled the message. A message to a dialog that is closing or closed is
//                   refused (result 0). DM_GETTEXT and DM_GETTEXTPTR copy into the caller's
//                   buffer: the text belongs to the caller once the call returns.
//   Control         Never blocks on the user. FCTL_GETPANELINFO reads a snapshot the main
//                   thread publishes after each change of the panels; its PanelItems stay valid
//                   until the main thread publishes the next one, so only the main thread (in
//                   an entry point) may read them. The counts and the cursor may be read on any
//                   thread. FCTL_REDRAWPANEL and FCTL_UPDATEPANEL are carried out on the main
//                   thread later.
//   Text            Never blocks; draws into the screen buffer, flushed by the host's own
//                   thread. A null Str flushes at once.
//   AdvControl      Never blocks on the user; answers from the host's current state.

typedef const char* (*FARAPIGETMSG)(int32_t PluginNumber, int32_t MsgId);
typedef int32_t (*FARAPIMENU)(int32_t PluginNumber, int32_t X, int32_t Y, int32_t MaxHeight,
                              uint32_t Flags, const char* Title, const char* Bottom,
                              const char* HelpTopic, const int32_t* BreakKeys, int32_t* BreakCode,
                              const void* Items, int32_t ItemsNumber);
typedef int32_t (*FARAPIMESSAGE)(int32_t PluginNumber, uint32_t Flags, const char* HelpTopic,
                                 const char* const* Items, int32_t ItemsNumber,
                                 int32_t ButtonsNumber);
typedef int32_t (*FARAPIDIALOGEX)(int32_t PluginNumber, int32_t X1, int32_t Y1, int32_t X2,
                                  int32_t Y2, const char* HelpTopic, TFarDialogItem* Items,
                                  int32_t ItemsNumber, uint32_t Reserved, uint32_t Flags,
                                  FARWINDOWPROC DlgProc, intptr_t Param);
typedef intptr_t (*FARAPISENDDLGMESSAGE)(HANDLE32 hDlg, int32_t Msg, int32_t Param1,
                                         intptr_t Param2);
typedef intptr_t (*FARAPIDEFDLGPROC)(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2);
typedef int32_t (*FARAPICONTROL)(HANDLE32 hPlugin, int32_t Command, void* Param);
typedef intptr_t (*FARAPIADVCONTROL)(int32_t ModuleNumber, int32_t Command, intptr_t Param);
typedef void (*FARAPITEXT)(int32_t X, int32_t Y, int32_t Color, const char* Str);
typedef int32_t (*FARAPISHOWHELP)(const char* ModuleName, const char* Topic, uint32_t Flags);

#define FAR_MODULE_NAME_SIZE 4096

typedef struct TPluginStartupInfo {
  int32_t StructSize;
  char ModuleName[FAR_MODULE_NAME_SIZE];  // full path of the plugin's shared object
  int32_t ModuleNumber;
  const char* RootKey;
  FARAPIMENU Menu;
  FARAPIMESSAGE Message;
  FARAPIGETMSG GetMsg;
  FARAPICONTROL Control;
  FARAPITEXT Text;
  FARAPIDIALOGEX DialogEx;
  FARAPISENDDLGMESSAGE SendDlgMessage;
  FARAPIDEFDLGPROC DefDlgProc;
  FARAPIADVCONTROL AdvControl;
  FARAPISHOWHELP ShowHelp;
} TPluginStartupInfo;

// ---- The twelve entry points a plugin exports -----------------------------------------------

#if defined(__GNUC__)
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define PLUGIN_EXPORT
#endif

// The entry points, listed once: X(result type, name, parameter list). The prototypes and the
// pointer types below, the host's table of resolved entry points and its loader loop, and the
// test of the plugin's version script are all made from this list.
#define PLUGIN_ENTRY_POINTS(X)                                                                  \
  X(void, SetStartupInfo, (const TPluginStartupInfo* Info))                                     \
  X(void, ExitFAR, (void))                                                                      \
  X(void, GetPluginInfo, (TPluginInfo * Info))                                                  \
  X(HANDLE32, OpenPlugin, (int32_t OpenFrom, intptr_t Item))                                    \
  X(void, GetOpenPluginInfo, (HANDLE32 hPlugin, TOpenPluginInfo * Info))                        \
  X(void, ClosePlugin, (HANDLE32 hPlugin))                                                      \
  X(int32_t, GetFindData,                                                                       \
    (HANDLE32 hPlugin, TPluginPanelItem * *pPanelItem, int32_t * pItemsNumber, int32_t OpMode)) \
  X(void, FreeFindData, (HANDLE32 hPlugin, TPluginPanelItem * PanelItem, int32_t ItemsNumber))  \
  X(int32_t, Compare,                                                                           \
    (HANDLE32 hPlugin, const TPluginPanelItem* Item1, const TPluginPanelItem* Item2,            \
     uint32_t Mode))                                                                            \
  X(int32_t, ProcessKey, (HANDLE32 hPlugin, int32_t Key, uint32_t ControlState))                \
  X(int32_t, PutFiles,                                                                          \
    (HANDLE32 hPlugin, TPluginPanelItem * PanelItem, int32_t ItemsNumber, int32_t Move,         \
     int32_t OpMode))                                                                           \
  X(int32_t, DeleteFiles,                                                                       \
    (HANDLE32 hPlugin, TPluginPanelItem * PanelItem, int32_t ItemsNumber, int32_t OpMode))

// Each entry point's prototype, and its pointer type PFN_<name> for a host that resolves it
// with dlsym.
#define PLUGIN_DECLARE_ENTRY_POINT(Result, Name, Params) \
  PLUGIN_EXPORT Result Name Params;                      \
  typedef Result(*PFN_##Name) Params;
PLUGIN_ENTRY_POINTS(PLUGIN_DECLARE_ENTRY_POINT)

// Our own optional entry points beside the twelve: a host looks each one up by name and works
// without it.
// GetVersionText: a few lines of "what: detail\n" about the libraries the plugin uses where it
// runs (for the host's --version). Called without SetStartupInfo; the text stays valid until
// the module is unloaded.
#define PLUGIN_EXTENSION_ENTRY_POINTS(X) X(const char*, GetVersionText, (void))
PLUGIN_EXTENSION_ENTRY_POINTS(PLUGIN_DECLARE_ENTRY_POINT)
#undef PLUGIN_DECLARE_ENTRY_POINT

#ifdef __cplusplus
}  // extern "C"

// The entry points' names, in the order of the list.
#define PLUGIN_ENTRY_POINT_NAME(Result, Name, Params) #Name,
inline constexpr const char* kPluginEntryPointNames[] = {
    PLUGIN_ENTRY_POINTS(PLUGIN_ENTRY_POINT_NAME)};
static_assert(sizeof kPluginEntryPointNames / sizeof kPluginEntryPointNames[0] == 12,
              "a plugin has twelve entry points");
inline constexpr const char* kPluginExtensionEntryPointNames[] = {
    PLUGIN_EXTENSION_ENTRY_POINTS(PLUGIN_ENTRY_POINT_NAME)};
#undef PLUGIN_ENTRY_POINT_NAME

static_assert(sizeof(HANDLE32) == 4, "handles stay 32-bit");
static_assert(sizeof(COORD) == 4 && sizeof(SMALL_RECT) == 8, "console records are 16-bit");
static_assert(sizeof(TFarDialogItem::Param) == sizeof(void*), "Param holds a pointer");
static_assert(sizeof(TFarDialogItem::Data) == 512, "dialog item text field");
static_assert(sizeof(TFarMenuItemEx::Text) == 128, "menu item text field");
static_assert(sizeof(TFarFindData::cFileName) == 260, "file name field");
static_assert((DIF_SETCOLOR & DIF_COLORMASK) == 0 && (DIF_DISABLE & DIF_COLORMASK) == 0,
              "no dialog flag may use the colour byte");
static_assert(DM_REFRESH == 16385, "the player window's refresh message");
#endif
