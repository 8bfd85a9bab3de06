// FakeHost.cpp: the recording, scripted host of the plugin's tests.
#include "FakeHost.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace {

// Stands in for the host: it fills a service table with C functions, records the calls made
// through it and answers them from what a test has scripted. The table's functions carry no object
// pointer, so they find their FakeHost through Current, which the constructor claims and the
// destructor clears. Each service adds its name to Log_, which gives the order across services,
// and its arguments to a list of its own. Script, record and answers share Lock_, because plugin
// threads may call while the test reads. Test callbacks are copied under the lock and run after it
// is released.
std::atomic<FakeHost*> Current{nullptr};

std::string OrEmpty(const char* s) { return s != nullptr ? s : ""; }

// Cuts at each '\n' and keeps empty lines: "a\nb" gives "a" and "b", "a\n" gives "a" and "", and
// an empty text gives one empty line.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = Text.find('\n', start);
    // For the last line end is npos; the count is then far too large, and substr cuts it at the
    // end of the text.
    lines.push_back(Text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Takes scripted answers first in, first out: a queue of 2 and 5 answers 2, then 5, then Fallback
// from there on. It changes the queue without locking, so callers hold Lock_.
int32_t PopOr(std::deque<int32_t>& Queue, int32_t Fallback) {
  if (Queue.empty()) return Fallback;
  const int32_t value = Queue.front();
  Queue.pop_front();
  return value;
}

}  // namespace

// The C entry points of the service table; each forwards to the current FakeHost.
struct FakeHostTrampolines {
  // Needs a living FakeHost, since Current is dereferenced unchecked. Plugin threads that may
  // still use the table have to end before the host is destroyed.
  static FakeHost& Host() { return *Current.load(); }
  static const char* GetMsg(int32_t n, int32_t id) { return Host().GetMsg(n, id); }
  static int32_t Menu(int32_t n, int32_t x, int32_t y, int32_t h, uint32_t f, const char* t,
                      const char* b, const char* ht, const int32_t* bk, int32_t* bc,
                      const void* items, int32_t count) {
    return Host().Menu(n, x, y, h, f, t, b, ht, bk, bc, items, count);
  }
  static int32_t Message(int32_t n, uint32_t f, const char* ht, const char* const* items,
                         int32_t count, int32_t buttons) {
    return Host().Message(n, f, ht, items, count, buttons);
  }
  static int32_t DialogEx(int32_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* ht,
                          TFarDialogItem* items, int32_t count, uint32_t r, uint32_t f,
                          FARWINDOWPROC proc, intptr_t p) {
    return Host().DialogEx(n, x1, y1, x2, y2, ht, items, count, r, f, proc, p);
  }
  static intptr_t SendDlgMessage(HANDLE32 h, int32_t m, int32_t p1, intptr_t p2) {
    return Host().SendDlgMessage(h, m, p1, p2);
  }
  static intptr_t DefDlgProc(HANDLE32 h, int32_t m, int32_t p1, intptr_t p2) {
    return Host().DefDlgProc(h, m, p1, p2);
  }
  static int32_t Control(HANDLE32 h, int32_t c, void* p) { return Host().Control(h, c, p); }
  static intptr_t AdvControl(int32_t n, int32_t c, intptr_t p) {
    return Host().AdvControl(n, c, p);
  }
  static void Text(int32_t x, int32_t y, int32_t c, const char* s) { Host().Text(x, y, c, s); }
  static int32_t ShowHelp(const char* m, const char* t, uint32_t f) {
    return Host().ShowHelp(m, t, f);
  }
};

FakeHost::FakeHost() {
  FakeHost* expected = nullptr;
  // Claims the slot in one atomic step, so two hosts made at once cannot both succeed. After the
  // throw the destructor does not run, and Current still points to the first host.
  if (!Current.compare_exchange_strong(expected, this)) {
    throw std::logic_error("only one FakeHost may exist at a time");
  }
  Info_.StructSize = sizeof(TPluginStartupInfo);
  std::strncpy(Info_.ModuleName, ModuleName, sizeof Info_.ModuleName - 1);
  Info_.ModuleNumber = ModuleNumber;
  Info_.RootKey = "\\Software\\Far\\Plugins";
  Info_.Menu = &FakeHostTrampolines::Menu;
  Info_.Message = &FakeHostTrampolines::Message;
  Info_.GetMsg = &FakeHostTrampolines::GetMsg;
  Info_.Control = &FakeHostTrampolines::Control;
  Info_.Text = &FakeHostTrampolines::Text;
  Info_.DialogEx = &FakeHostTrampolines::DialogEx;
  Info_.SendDlgMessage = &FakeHostTrampolines::SendDlgMessage;
  Info_.DefDlgProc = &FakeHostTrampolines::DefDlgProc;
  Info_.AdvControl = &FakeHostTrampolines::AdvControl;
  Info_.ShowHelp = &FakeHostTrampolines::ShowHelp;
}

// Frees the slot, so that the next test can create its own host.
FakeHost::~FakeHost() { Current.store(nullptr); }

// ---- Script ---------------------------------------------------------------------------------

void FakeHost::SetMessages(std::vector<std::string> Texts) {
  std::lock_guard lock(Lock_);
  Messages_ = std::move(Texts);
}

void FakeHost::PushMenuChoice(int32_t Choice) {
  std::lock_guard lock(Lock_);
  MenuChoices_.push_back(Choice);
}

void FakeHost::PushMessageResult(int32_t Result) {
  std::lock_guard lock(Lock_);
  MessageResults_.push_back(Result);
}

void FakeHost::PushDialogResult(int32_t Result) {
  std::lock_guard lock(Lock_);
  DialogResults_.push_back(Result);
}

// While a runner is set it alone decides what DialogEx returns, and results queued by
// PushDialogResult stay untouched. An empty runner brings the queue back into use.
void FakeHost::SetDialogRunner(TDialogRunner Runner) {
  std::lock_guard lock(Lock_);
  DialogRunner_ = std::move(Runner);
}

void FakeHost::SetSendDlgMessageHandler(TDlgMessageHandler Handler) {
  std::lock_guard lock(Lock_);
  SendDlgMessageHandler_ = std::move(Handler);
}

void FakeHost::SetDefDlgProcHandler(TDlgMessageHandler Handler) {
  std::lock_guard lock(Lock_);
  DefDlgProcHandler_ = std::move(Handler);
}

// Info is copied with its item pointers, not the items behind them, so the caller keeps those
// arrays alive as long as the plugin may read them.
void FakeHost::SetPanelInfo(HANDLE32 hPlugin, const TPanelInfo& Info) {
  std::lock_guard lock(Lock_);
  PanelInfo_[hPlugin] = Info;
}

void FakeHost::SetColor(int32_t PaletteIndex, int32_t Attribute) {
  std::lock_guard lock(Lock_);
  Colors_[PaletteIndex] = Attribute;
}

void FakeHost::SetWindowType(int32_t WndType) {
  std::lock_guard lock(Lock_);
  WindowType_ = WndType;
}

void FakeHost::SetInterfaceSettings(uint32_t Settings) {
  std::lock_guard lock(Lock_);
  InterfaceSettings_ = Settings;
}

void FakeHost::SetConsoleSize(int16_t Width, int16_t Height) {
  std::lock_guard lock(Lock_);
  ConsoleSize_ = COORD{Width, Height};
}

void FakeHost::SetRepaintGeneration(intptr_t Generation) {
  std::lock_guard lock(Lock_);
  RepaintGeneration_ = Generation;
}

// The check answers ACTL_TAKEESCAPE; without one the answer is 0.
void FakeHost::SetEscapeCheck(TEscapeCheck Check) {
  std::lock_guard lock(Lock_);
  EscapeCheck_ = std::move(Check);
}

// ---- Record ---------------------------------------------------------------------------------

#define FAKEHOST_GETTER(Type, Name)                    \
  std::vector<FakeHost::Type> FakeHost::Name() const { \
    std::lock_guard lock(Lock_);                       \
    return Name##_;                                    \
  }
// Each getter returns a copy made under the lock, so a test can walk through it while plugin
// threads go on recording. The macro adds '_' to the getter's name to find the list, so the two
// names have to match.
FAKEHOST_GETTER(TGetMsgCall, GetMsgCalls)
FAKEHOST_GETTER(TMenuCall, MenuCalls)
FAKEHOST_GETTER(TMessageCall, MessageCalls)
FAKEHOST_GETTER(TDialogCall, DialogCalls)
FAKEHOST_GETTER(TDlgMessageCall, SendDlgMessageCalls)
FAKEHOST_GETTER(TDlgMessageCall, DefDlgProcCalls)
FAKEHOST_GETTER(TControlCall, ControlCalls)
FAKEHOST_GETTER(TAdvControlCall, AdvControlCalls)
FAKEHOST_GETTER(TTextCall, TextCalls)
FAKEHOST_GETTER(TShowHelpCall, ShowHelpCalls)
#undef FAKEHOST_GETTER

std::vector<std::string> FakeHost::Log() const {
  std::lock_guard lock(Lock_);
  return Log_;
}

// Forgets the record only. Queued answers, handlers, texts and the dialog handle counter stay, so
// a test can clear the calls of its set-up and go on with the same script. A new call list has to
// be cleared here too.
void FakeHost::ClearCalls() {
  std::lock_guard lock(Lock_);
  Log_.clear();
  GetMsgCalls_.clear();
  MenuCalls_.clear();
  MessageCalls_.clear();
  DialogCalls_.clear();
  SendDlgMessageCalls_.clear();
  DefDlgProcCalls_.clear();
  ControlCalls_.clear();
  AdvControlCalls_.clear();
  TextCalls_.clear();
  ShowHelpCalls_.clear();
}

// ---- Services -------------------------------------------------------------------------------

const char* FakeHost::GetMsg(int32_t PluginNumber, int32_t MsgId) {
  std::lock_guard lock(Lock_);
  Log_.push_back("GetMsg");
  GetMsgCalls_.push_back({PluginNumber, MsgId});
  // The lower bound is tested first, because a negative number cast to size_t would become huge.
  // With three texts, 0 to 2 have a text, while -1 and 3 give "", never null.
  if (MsgId < 0 || static_cast<std::size_t>(MsgId) >= Messages_.size()) return "";
  return Messages_[static_cast<std::size_t>(MsgId)].c_str();
}

int32_t FakeHost::Menu(int32_t PluginNumber, int32_t X, int32_t Y, int32_t MaxHeight,
                       uint32_t Flags, const char* Title, const char* Bottom, const char* HelpTopic,
                       const int32_t* BreakKeys, int32_t* BreakCode, const void* Items,
                       int32_t ItemsNumber) {
  TMenuCall call{PluginNumber,
                 X,
                 Y,
                 MaxHeight,
                 Flags,
                 OrEmpty(Title),
                 OrEmpty(Bottom),
                 OrEmpty(HelpTopic),
                 BreakKeys != nullptr,
                 {},
                 {}};
  for (int32_t i = 0; Items != nullptr && i < ItemsNumber; ++i) {
    // The flag tells which item type the untyped array holds. Reading it as the other type would
    // step through it with the wrong element size.
    if ((Flags & FMENU_USEEXT) != 0) {
      call.Items.push_back(static_cast<const TFarMenuItemEx*>(Items)[i]);
    } else {
      call.PlainItems.push_back(static_cast<const TFarMenuItem*>(Items)[i]);
    }
  }
  std::lock_guard lock(Lock_);
  Log_.push_back("Menu");
  MenuCalls_.push_back(std::move(call));
  // Reports that no break key ended the menu, whatever choice is scripted. An unscripted menu
  // returns -1 as well.
  if (BreakCode != nullptr) *BreakCode = -1;
  return PopOr(MenuChoices_, -1);
}

int32_t FakeHost::Message(int32_t PluginNumber, uint32_t Flags, const char* HelpTopic,
                          const char* const* Items, int32_t ItemsNumber, int32_t ButtonsNumber) {
  TMessageCall call{PluginNumber, Flags, OrEmpty(HelpTopic), {}, ItemsNumber, ButtonsNumber};
  if ((Flags & FMSG_ALLINONE) != 0) {
    // With FMSG_ALLINONE, Items is really one string with its lines parted by '\n', not an array
    // of pointers; hence the cast. ItemsNumber is recorded as passed and does not limit the lines
    // here.
    call.Lines = SplitLines(OrEmpty(reinterpret_cast<const char*>(Items)));
  } else {
    for (int32_t i = 0; Items != nullptr && i < ItemsNumber; ++i) {
      call.Lines.push_back(OrEmpty(Items[i]));
    }
  }
  std::lock_guard lock(Lock_);
  Log_.push_back("Message");
  MessageCalls_.push_back(std::move(call));
  // Only a box that waits for the user uses up a scripted result. With 1 queued, a message without
  // buttons returns 0 and leaves the queue alone, and a following one with two buttons gets the 1.
  const bool waits = ButtonsNumber != 0 || (Flags & FMSG_MB_OK) != 0;
  return waits ? PopOr(MessageResults_, 0) : 0;
}

int32_t FakeHost::DialogEx(int32_t PluginNumber, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                           const char* HelpTopic, TFarDialogItem* Items, int32_t ItemsNumber,
                           uint32_t Reserved, uint32_t Flags, FARWINDOWPROC DlgProc,
                           intptr_t Param) {
  TDialogCall call{PluginNumber,       X1,    Y1, X2, Y2, OrEmpty(HelpTopic), {}, Reserved, Flags,
                   DlgProc != nullptr, Param, 0};
  for (int32_t i = 0; Items != nullptr && i < ItemsNumber; ++i) call.Items.push_back(Items[i]);
  TDialogRunner runner;
  int32_t result = -1;
  {
    std::lock_guard lock(Lock_);
    // Counting up under the lock gives each dialog its own handle. The runner receives the same
    // number, so messages it sends can be matched to this record.
    call.Handle = NextDialogHandle_++;
    Log_.push_back("DialogEx");
    // Recorded before the runner starts: the items are kept as the plugin passed them, and calls
    // made from inside the dialog follow "DialogEx" in the log.
    DialogCalls_.push_back(call);
    runner = DialogRunner_;
    if (!runner) result = PopOr(DialogResults_, -1);
  }
  // The runner calls back into the plugin: never with the lock held.
  if (runner) result = runner(call.Handle, DlgProc, Items, ItemsNumber);
  return result;
}

intptr_t FakeHost::SendDlgMessage(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2) {
  TDlgMessageHandler handler;
  {
    std::lock_guard lock(Lock_);
    Log_.push_back("SendDlgMessage");
    SendDlgMessageCalls_.push_back({hDlg, Msg, Param1, Param2});
    // Copied so that it can run after the lock is released: a handler may call the dialog
    // procedure, which may come back into this host. Without a handler the answer is 0.
    handler = SendDlgMessageHandler_;
  }
  return handler ? handler(hDlg, Msg, Param1, Param2) : 0;
}

intptr_t FakeHost::DefDlgProc(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2) {
  TDlgMessageHandler handler;
  {
    std::lock_guard lock(Lock_);
    Log_.push_back("DefDlgProc");
    DefDlgProcCalls_.push_back({hDlg, Msg, Param1, Param2});
    handler = DefDlgProcHandler_;
  }
  return handler ? handler(hDlg, Msg, Param1, Param2) : 0;
}

int32_t FakeHost::Control(HANDLE32 hPlugin, int32_t Command, void* Param) {
  std::lock_guard lock(Lock_);
  TControlCall call{hPlugin, Command, std::nullopt};
  // The redraw data is copied now, as Param belongs to the caller and may be gone when the test
  // looks.
  if (Command == FCTL_REDRAWPANEL && Param != nullptr) {
    call.Redraw = *static_cast<const TPanelRedrawInfo*>(Param);
  }
  Log_.push_back("Control");
  ControlCalls_.push_back(call);
  if ((Command == FCTL_GETPANELINFO || Command == FCTL_GETPANELSHORTINFO) && Param != nullptr) {
    const auto found = PanelInfo_.find(hPlugin);
    // A panel without scripted info gets a default-made one, and the call still returns 1.
    TPanelInfo info = found != PanelInfo_.end() ? found->second : TPanelInfo{};
    // The short form carries no items, so a plugin that reads them after this command meets null
    // instead of the scripted arrays.
    if (Command == FCTL_GETPANELSHORTINFO) {
      info.PanelItems = nullptr;
      info.SelectedItems = nullptr;
    }
    *static_cast<TPanelInfo*>(Param) = info;
  }
  return 1;
}

intptr_t FakeHost::AdvControl(int32_t PluginNumber, int32_t Command, intptr_t Param) {
  // A unique_lock, because the escape check below has to run unlocked and a lock_guard cannot let
  // go early.
  std::unique_lock lock(Lock_);
  Log_.push_back("AdvControl");
  // Param is the address of a text only for this command. For others it may be a number, such as a
  // palette index, and reading it as text would be invalid.
  const bool title = Command == ACTL_SETCONSOLETITLE && Param != 0;
  AdvControlCalls_.push_back(
      {PluginNumber, Command, Param, title ? reinterpret_cast<const char*>(Param) : ""});
  switch (Command) {
    case ACTL_TAKEESCAPE: {
      const TEscapeCheck check = EscapeCheck_;
      lock.unlock();
      return check && check() ? 1 : 0;
    }
    case ACTL_SETCONSOLETITLE: return 1;
    case ACTL_GETFARVERSION: return 0x01460000;
    case ACTL_GETCOLOR: {
      const auto found = Colors_.find(static_cast<int32_t>(Param));
      return found != Colors_.end() ? found->second : 0x07;
    }
    case ACTL_GETWINDOWINFO:
      if (Param == 0) return 0;
      reinterpret_cast<TWindowInfo*>(Param)->WndType = WindowType_;
      reinterpret_cast<TWindowInfo*>(Param)->Current = 1;
      return 1;
    case ACTL_GETINTERFACESETTINGS: return static_cast<intptr_t>(InterfaceSettings_);
    case ACTL_GETREPAINTGENERATION: return RepaintGeneration_;
    case ACTL_GETCONSOLESIZE:
      if (Param == 0) return 0;
      *reinterpret_cast<COORD*>(Param) = ConsoleSize_;
      return 1;
    default: return 0;
  }
}

void FakeHost::Text(int32_t X, int32_t Y, int32_t Color, const char* Str) {
  std::lock_guard lock(Lock_);
  Log_.push_back("Text");
  // A null text is stored as "" with a flag beside it, so a test can tell it from an empty string.
  TextCalls_.push_back({X, Y, Color, OrEmpty(Str), Str == nullptr});
}

int32_t FakeHost::ShowHelp(const char* Module, const char* Topic, uint32_t Flags) {
  std::lock_guard lock(Lock_);
  Log_.push_back("ShowHelp");
  ShowHelpCalls_.push_back({OrEmpty(Module),
                            Topic != nullptr ? std::optional<std::string>(Topic) : std::nullopt,
                            Flags});
  return 1;
}
