// FakeHost.h: a host for the plugin's tests.
//
// It offers every service of TPluginStartupInfo. Each call is recorded with its arguments, and
// the answers come from a script the test sets up beforehand: message texts, menu choices,
// message-box and dialog results, panel info, colours, window type, interface settings and
// console size. Services may be called from any thread. One FakeHost may exist at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Plugin.h"

class FakeHost {
 public:
  // ---- What the plugin passed ----
  struct TGetMsgCall {
    int32_t PluginNumber;
    int32_t MsgId;
  };
  struct TMenuCall {
    int32_t PluginNumber, X, Y, MaxHeight;
    uint32_t Flags;
    std::string Title, Bottom, HelpTopic;
    bool HasBreakKeys;
    std::vector<TFarMenuItemEx> Items;     // with FMENU_USEEXT
    std::vector<TFarMenuItem> PlainItems;  // without it
  };
  struct TMessageCall {
    int32_t PluginNumber;
    uint32_t Flags;
    std::string HelpTopic;
    std::vector<std::string> Lines;  // the first is the title; FMSG_ALLINONE text split at '\n'
    int32_t ItemsNumber, ButtonsNumber;
  };
  struct TDialogCall {
    int32_t PluginNumber, X1, Y1, X2, Y2;
    std::string HelpTopic;
    std::vector<TFarDialogItem> Items;  // as handed in
    uint32_t Reserved, Flags;
    bool HasProc;
    intptr_t Param;
    HANDLE32 Handle;  // the handle the dialog procedure gets
  };
  struct TDlgMessageCall {  // SendDlgMessage and DefDlgProc
    HANDLE32 hDlg;
    int32_t Msg, Param1;
    intptr_t Param2;
  };
  struct TControlCall {
    HANDLE32 hPlugin;
    int32_t Command;
    std::optional<TPanelRedrawInfo> Redraw;  // FCTL_REDRAWPANEL with a record
  };
  struct TAdvControlCall {
    int32_t ModuleNumber, Command;
    intptr_t Param;
    std::string Title;  // ACTL_SETCONSOLETITLE: the text handed in ("" for 0)
  };
  struct TTextCall {
    int32_t X, Y, Color;
    std::string Str;
    bool IsNull;
  };
  struct TShowHelpCall {
    std::string ModuleName;
    std::optional<std::string> Topic;
    uint32_t Flags;
  };

  // Runs a dialog in place of the scripted result: gets the handle, the plugin's procedure and
  // the items, returns the index of the closing item.
  using TDialogRunner = std::function<int32_t(HANDLE32 hDlg, FARWINDOWPROC Proc,
                                              TFarDialogItem* Items, int32_t Count)>;
  using TDlgMessageHandler =
      std::function<intptr_t(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2)>;
  // Answers AdvControl(ACTL_TAKEESCAPE): whether Esc was pressed since the last ask. Called
  // with no lock of the fake held, so it may look at the recorded calls.
  using TEscapeCheck = std::function<bool()>;

  static constexpr int32_t ModuleNumber = 3;
  static constexpr const char* ModuleName = "/fake/plugins/Lirovanto/Lirovanto.so";

  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // The service table to hand to SetStartupInfo.
  const TPluginStartupInfo& Info() const { return Info_; }

  // ---- Script (set it up before the plugin asks) ----
  // GetMsg texts by message number; a number past the end answers "". Pointers handed out
  // stay valid until the next SetMessages.
  void SetMessages(std::vector<std::string> Texts);
  void PushMenuChoice(int32_t Choice);         // Menu answers in order, then -1 (Esc)
  void PushMessageResult(int32_t Result);      // Message answers in order, then 0; a box
                                               // that does not wait (no buttons) takes none
  void PushDialogResult(int32_t Result);       // DialogEx answers in order, then -1 (Esc)
  void SetDialogRunner(TDialogRunner Runner);  // replaces the DialogEx answers
  void SetSendDlgMessageHandler(TDlgMessageHandler Handler);  // default answer 0
  void SetDefDlgProcHandler(TDlgMessageHandler Handler);      // default answer 0
  // Control(hPlugin, FCTL_GETPANELINFO / FCTL_GETPANELSHORTINFO) for that handle (-1: the
  // active panel). Short info hands out no items. A handle without info gets a zero record.
  void SetPanelInfo(HANDLE32 hPlugin, const TPanelInfo& Info);
  void SetColor(int32_t PaletteIndex, int32_t Attribute);  // ACTL_GETCOLOR; default 0x07
  void SetWindowType(int32_t WndType);                     // ACTL_GETWINDOWINFO; panels
  void SetInterfaceSettings(uint32_t Settings);            // ACTL_GETINTERFACESETTINGS
  void SetConsoleSize(int16_t Width, int16_t Height);      // ACTL_GETCONSOLESIZE; 80 x 25
  void SetRepaintGeneration(intptr_t Generation);          // ACTL_GETREPAINTGENERATION; 0
  void SetEscapeCheck(TEscapeCheck Check);                 // ACTL_TAKEESCAPE; never pressed

  // ---- Record (copies, safe while other threads call) ----
  std::vector<std::string> Log() const;  // service names in call order
  std::vector<TGetMsgCall> GetMsgCalls() const;
  std::vector<TMenuCall> MenuCalls() const;
  std::vector<TMessageCall> MessageCalls() const;
  std::vector<TDialogCall> DialogCalls() const;
  std::vector<TDlgMessageCall> SendDlgMessageCalls() const;
  std::vector<TDlgMessageCall> DefDlgProcCalls() const;
  std::vector<TControlCall> ControlCalls() const;
  std::vector<TAdvControlCall> AdvControlCalls() const;
  std::vector<TTextCall> TextCalls() const;
  std::vector<TShowHelpCall> ShowHelpCalls() const;
  void ClearCalls();

 private:
  // The services, reached through the table by static trampolines.
  const char* GetMsg(int32_t PluginNumber, int32_t MsgId);
  int32_t Menu(int32_t PluginNumber, int32_t X, int32_t Y, int32_t MaxHeight, uint32_t Flags,
               const char* Title, const char* Bottom, const char* HelpTopic,
               const int32_t* BreakKeys, int32_t* BreakCode, const void* Items,
               int32_t ItemsNumber);
  int32_t Message(int32_t PluginNumber, uint32_t Flags, const char* HelpTopic,
                  const char* const* Items, int32_t ItemsNumber, int32_t ButtonsNumber);
  int32_t DialogEx(int32_t PluginNumber, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                   const char* HelpTopic, TFarDialogItem* Items, int32_t ItemsNumber,
                   uint32_t Reserved, uint32_t Flags, FARWINDOWPROC DlgProc, intptr_t Param);
  intptr_t SendDlgMessage(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2);
  intptr_t DefDlgProc(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2);
  int32_t Control(HANDLE32 hPlugin, int32_t Command, void* Param);
  intptr_t AdvControl(int32_t PluginNumber, int32_t Command, intptr_t Param);
  void Text(int32_t X, int32_t Y, int32_t Color, const char* Str);
  int32_t ShowHelp(const char* Module, const char* Topic, uint32_t Flags);

  friend struct FakeHostTrampolines;

  TPluginStartupInfo Info_{};

  mutable std::mutex Lock_;  // guards everything below
  std::vector<std::string> Messages_;
  std::deque<int32_t> MenuChoices_, MessageResults_, DialogResults_;
  TDialogRunner DialogRunner_;
  TDlgMessageHandler SendDlgMessageHandler_, DefDlgProcHandler_;
  std::map<HANDLE32, TPanelInfo> PanelInfo_;
  std::map<int32_t, int32_t> Colors_;
  int32_t WindowType_ = WTYPE_PANELS;
  uint32_t InterfaceSettings_ = FIS_SHOWKEYBAR;
  COORD ConsoleSize_{80, 25};
  intptr_t RepaintGeneration_ = 0;  // 0: a host without it
  TEscapeCheck EscapeCheck_;
  HANDLE32 NextDialogHandle_ = 0xD1A10001u;

  std::vector<std::string> Log_;
  std::vector<TGetMsgCall> GetMsgCalls_;
  std::vector<TMenuCall> MenuCalls_;
  std::vector<TMessageCall> MessageCalls_;
  std::vector<TDialogCall> DialogCalls_;
  std::vector<TDlgMessageCall> SendDlgMessageCalls_, DefDlgProcCalls_;
  std::vector<TControlCall> ControlCalls_;
  std::vector<TAdvControlCall> AdvControlCalls_;
  std::vector<TTextCall> TextCalls_;
  std::vector<TShowHelpCall> ShowHelpCalls_;
};
