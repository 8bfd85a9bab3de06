// Services.cpp: the UI services of the plugin interface and the answers for AdvControl.
#include "ui/Services.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "ConsoleText.h"
#include "FarKeys.h"
#include "ui/Dialog.h"
#include "ui/Help.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/Palette.h"
#include "ui/ProgressBox.h"
#include "ui/TextContext.h"
#include "ui/Ui.h"

namespace lv {
namespace {

// Atomic because plugin threads read it through uiInterfaceSettings while the file manager may set
// it; it is not covered by gSettingsMutex.
std::atomic<bool> gKeyBarShown{true};
// gSettingsMutex guards gLanguage and gPlugins.
std::mutex gSettingsMutex;
std::string gLanguage = "en";
std::map<int32_t, std::string> gPlugins;

// Building a std::string from a null pointer is undefined, so the optional texts of the C
// interface pass through here and null becomes "".
std::string str(const char* s) { return s ? std::string(s) : std::string(); }

// The result has at least one element: null or "" gives {""}, "a\r\nb" gives {"a", "b"}, and "a\n"
// gives {"a", ""}. Carriage returns are dropped wherever they stand.
std::vector<std::string> splitLines(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (*p != '\r') {
      cur += *p;
    }
  }
  out.push_back(cur);
  return out;
}

const char* typeName(int type) {
  switch (type) {
    case WTYPE_PANELS: return "Panels";
    case WTYPE_VIEWER: return "View";
    case WTYPE_EDITOR: return "Edit";
    case WTYPE_DIALOG: return "Dialog";
    case WTYPE_VMENU: return "Menu";
    case WTYPE_HELP: return "Help";
    default: return "";
  }
}

}  // namespace

int32_t uiWindowInfo(TWindowInfo* info) noexcept {
  if (!info) return 0;
  try {
    std::shared_ptr<Ui> ui = Ui::acquire();
    int type = WTYPE_PANELS;
    if (ui) {
      std::vector<int> types = ui->windowTypes();
      // Positions count from the bottom of the stack. A position outside it, -1 included, means
      // the top window: with three windows open, Pos 0 gives types[0], while -1 and 3 both give
      // types[2]. With no window open the type stays WTYPE_PANELS.
      if (info->Pos >= 0 && info->Pos < static_cast<int32_t>(types.size()))
        type = types[static_cast<size_t>(info->Pos)];
      else if (!types.empty())
        type = types.back();
    }
    info->WndType = type;
    info->Modified = 0;
    info->Current = 1;
    std::snprintf(info->TypeName, sizeof info->TypeName, "%s", typeName(type));
    info->Name[0] = 0;
    return 1;
  } catch (...) {
    info->WndType = WTYPE_PANELS;
    return 0;
  }
}

int32_t uiColor(int32_t paletteIndex) noexcept { return paletteColor(paletteIndex); }

uint32_t uiInterfaceSettings() noexcept { return gKeyBarShown ? FIS_SHOWKEYBAR : 0u; }

int32_t uiConsoleSize(COORD* size) noexcept {
  if (!size) return 0;
  std::shared_ptr<Ui> ui = Ui::acquire();
  // Callers still get a usable size when no Ui runs: 80 by 25, and the result is 1 as well.
  Size s = ui ? ui->size() : Size{80, 25};
  size->X = static_cast<int16_t>(s.width);
  size->Y = static_cast<int16_t>(s.height);
  return 1;
}

intptr_t uiRepaintGeneration() noexcept {
  std::shared_ptr<Ui> ui = Ui::acquire();
  return ui ? static_cast<intptr_t>(ui->screen().repaintGeneration()) : 0;
}

int32_t uiTakeEscape() noexcept {
  try {
    std::shared_ptr<Ui> ui = Ui::acquire();
    // Takes the key out of the input queue, so a waiting Esc is reported once and the top window
    // does not get it too.
    return ui && ui->takeKey(KEY_ESC) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void uiSetKeyBarShown(bool shown) noexcept { gKeyBarShown = shown; }

int32_t uiSetConsoleTitle(const char* title) noexcept {
  constexpr int kTitleColumns = 200;
  try {
    std::shared_ptr<Ui> ui = Ui::acquire();
    if (!ui) return 0;
    std::string text;
    if (title) {
      namespace ct = lirovanto::text;
      // Escaping comes before cutting because a written-out control character can take more
      // columns than the original. The other order could exceed kTitleColumns.
      text = ct::cutToColumns(ct::escapeControls(title), kTitleColumns);
    }
    // A null title must reach the back end as a null pointer, which asks for the terminal's own
    // title; an empty string is a title of its own.
    ui->screen().withBackend([&](OutputBackend& b) { b.setTitle(title ? &text : nullptr); });
    return 1;
  } catch (...) {
    return 0;
  }
}

void uiSetLanguage(const std::string& code) {
  std::lock_guard lock(gSettingsMutex);
  gLanguage = code.empty() ? "en" : code;
}

std::string uiLanguage() {
  std::lock_guard lock(gSettingsMutex);
  // The copy is made while the lock is held, so a later uiSetLanguage cannot change the string the
  // caller got.
  return gLanguage;
}

void uiRegisterPlugin(int32_t pluginNumber, const std::string& moduleName) {
  std::lock_guard lock(gSettingsMutex);
  // Registering a number again replaces its earlier path.
  gPlugins[pluginNumber] = moduleName;
}

std::string uiPluginModule(int32_t pluginNumber) {
  std::lock_guard lock(gSettingsMutex);
  auto it = gPlugins.find(pluginNumber);
  return it == gPlugins.end() ? std::string() : it->second;
}

}  // namespace lv

using namespace lv;

extern "C" {

int32_t UiMenu(int32_t PluginNumber, int32_t X, int32_t Y, int32_t MaxHeight, uint32_t Flags,
               const char* Title, const char* Bottom, const char* HelpTopic,
               const int32_t* BreakKeys, int32_t* BreakCode, const void* Items,
               int32_t ItemsNumber) noexcept {
  try {
    // Set before anything can throw, so the caller finds -1 here when the call fails, not a stale
    // value.
    if (BreakCode) *BreakCode = -1;
    MenuSetup setup;
    setup.title = str(Title);
    setup.bottom = str(Bottom);
    setup.helpTopic = str(HelpTopic);
    setup.pluginNumber = PluginNumber;
    setup.x = X;
    setup.y = Y;
    setup.maxHeight = MaxHeight;
    setup.wrap = Flags & FMENU_WRAPMODE;
    setup.autoHighlight = Flags & FMENU_AUTOHIGHLIGHT;
    setup.reverseAutoHighlight = Flags & FMENU_REVERSEAUTOHIGHLIGHT;
    setup.showAmpersand = Flags & FMENU_SHOWAMPERSAND;
    // BreakKeys is a list ended by 0; a null pointer gives no break keys.
    for (const int32_t* k = BreakKeys; k && *k; ++k) setup.breakKeys.push_back(*k);
    std::vector<MenuItem> items;
    // A null Items or an ItemsNumber of zero or less leaves the menu without items.
    for (int32_t i = 0; Items && i < ItemsNumber; ++i) {
      MenuItem m;
      // The flag decides which structure the untyped array holds. The cast has to match it, since
      // indexing steps by the size of that structure.
      if (Flags & FMENU_USEEXT) {
        const auto& it = static_cast<const TFarMenuItemEx*>(Items)[i];
        // strnlen stops at the end of the field, so a text that fills it without a terminating
        // zero is not read past.
        m.text.assign(it.Text, strnlen(it.Text, sizeof it.Text));
        m.selected = it.Flags & MIF_SELECTED;
        m.checked = it.Flags & MIF_CHECKED;
        m.separator = it.Flags & MIF_SEPARATOR;
        m.disabled = it.Flags & MIF_DISABLE;
        m.accelKey = static_cast<int>(it.AccelKey);
      } else {
        const auto& it = static_cast<const TFarMenuItem*>(Items)[i];
        m.text.assign(it.Text, strnlen(it.Text, sizeof it.Text));
        m.selected = it.Selected;
        m.checked = it.Checked;
        m.separator = it.Separator;
      }
      if (m.separator) m.text.clear();
      items.push_back(std::move(m));
    }
    // A local variable gives runMenu a place to write even when the caller passed no BreakCode.
    int breakCode = -1;
    int rc = runMenu(setup, items, &breakCode);
    if (BreakCode) *BreakCode = breakCode;
    return rc;
  } catch (...) {
    return -1;
  }
}

int32_t UiMessage(int32_t PluginNumber, uint32_t Flags, const char* HelpTopic,
                  const char* const* Items, int32_t ItemsNumber, int32_t ButtonsNumber) noexcept {
  // Saved first, because the allocations and calls below may change errno before FMSG_ERRORTYPE
  // needs it.
  int savedErrno = errno;
  try {
    std::vector<std::string> all;
    if (Flags & FMSG_ALLINONE) {
      // With FMSG_ALLINONE the pointer is not an array but one text with line breaks, and
      // ItemsNumber is not used.
      all = splitLines(reinterpret_cast<const char*>(Items));
    } else {
      for (int32_t i = 0; Items && i < ItemsNumber; ++i) all.push_back(str(Items[i]));
    }
    MessageBoxSetup setup;
    setup.warning = Flags & FMSG_WARNING;
    setup.leftAlign = Flags & FMSG_LEFTALIGN;
    setup.helpTopic = str(HelpTopic);
    setup.pluginNumber = PluginNumber;
    size_t buttons = (Flags & FMSG_MB_OK) ? 0 : static_cast<size_t>(std::max(ButtonsNumber, 0));
    // The first line is the title, the last ones are the buttons and the rest is the text.
    // {"Copy", "File exists", "Yes", "No"} with ButtonsNumber 2 gives the title "Copy", the
    // buttons "Yes" and "No", and one text line.
    if (!all.empty()) {
      setup.title = all.front();
      all.erase(all.begin());
    }
    // Limited after the title is taken out, so that end() minus buttons cannot fall before the
    // first line: one remaining line and ButtonsNumber 3 give one button.
    buttons = std::min(buttons, all.size());
    setup.buttons.assign(all.end() - static_cast<std::ptrdiff_t>(buttons), all.end());
    all.resize(all.size() - buttons);
    // Added after the buttons are split off; earlier, it would be taken for the last button.
    if (Flags & FMSG_ERRORTYPE) all.push_back(std::strerror(savedErrno));  // the system's reason
    setup.lines = std::move(all);
    // No buttons and no FMSG_MB_OK asks for a progress box, where the result only tells whether it
    // was shown. The test uses the caller's number, so a call that asked for buttons but gave too
    // few lines still goes to messageBox.
    if (ButtonsNumber == 0 && (Flags & FMSG_MB_OK) == 0) return showProgressBox(setup) ? 0 : -1;
    return messageBox(setup);
  } catch (...) {
    return -1;
  }
}

int32_t UiDialogEx(int32_t PluginNumber, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                   const char* HelpTopic, TFarDialogItem* Items, int32_t ItemsNumber,
                   uint32_t Reserved, uint32_t Flags, FARWINDOWPROC DlgProc,
                   intptr_t Param) noexcept {
  (void)Reserved;
  (void)Flags;
  try {
    DialogOptions options;
    options.helpTopic = str(HelpTopic);
    options.pluginNumber = PluginNumber;
    return runDialog(X1, Y1, X2, Y2, Items, ItemsNumber, DlgProc, Param, options);
  } catch (...) {
    return -1;
  }
}

intptr_t UiSendDlgMessage(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2) noexcept {
  try {
    return sendDialogMessage(hDlg, Msg, Param1, Param2);
  } catch (...) {
    return 0;
  }
}

intptr_t UiDefDlgProc(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2) noexcept {
  try {
    return defaultDialogProc(hDlg, Msg, Param1, Param2);
  } catch (...) {
    return 0;
  }
}

void UiText(int32_t X, int32_t Y, int32_t Color, const char* Str) noexcept {
  try {
    std::shared_ptr<Ui> ui = Ui::acquire();
    if (!ui) return;
    // A null text is the request to send pending changes to the screen now.
    if (!Str) {
      ui->flushNow();
      return;
    }
    // The text context belongs to the calling thread, so a call made inside a dialog procedure
    // draws into that dialog's layer. Only the low byte of Color is used as the attribute.
    ui->screen().pluginText(X, Y, Str, static_cast<uint8_t>(Color & 0xFF), currentTextContext());
  } catch (...) {}
}

int32_t UiShowHelp(const char* ModuleName, const char* Topic, uint32_t Flags) noexcept {
  try {
    // Stays empty for other values of Flags, and an empty path ends the call with 0 below.
    std::string path;
    if (Flags == FHELP_CUSTOMFILE)
      path = str(ModuleName);
    else if (Flags == FHELP_SELFHELP)
      path = helpFileForModule(str(ModuleName), uiLanguage());
    if (path.empty()) return 0;
    return showHelpFile(path, str(Topic)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
