// PanelsWindow.cpp: keys, mouse, drawing and plugin actions of the panels window.
#include "app/PanelsWindow.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../host/FarColor.h"
#include "../../host/FarKeys.h"
#include "app/Locations.h"
#include "app/Paths.h"
#include "screen/Glyphs.h"
#include "ui/Help.h"
#include "ui/HostMessages.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/Palette.h"
#include "ui/Services.h"
#include "ui/Ui.h"
#include "ui/Viewer.h"

extern char** environ;

namespace lv {
namespace {

std::string currentFolder() {
  char buf[4096];
  if (::getcwd(buf, sizeof buf)) return buf;
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? home : "/";
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string expandHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home && (path == "~" || path.rfind("~/", 0) == 0)) return home + path.substr(1);
  return path;
}

// Removes "." and ".." parts and doubled slashes of an absolute path.
std::string normalize(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The shell gets the command line as one argument, and the kernel takes none longer than
// 128 KiB with its terminator.
constexpr size_t kMaxCommandBytes = 128 * 1024 - 1;

bool isPrintableKey(int key) {
  if (key & KEY_MODIFIER_MASK) return false;
  if (key < 32 || key == 127) return false;
  if (key >= EXTENDED_KEY_BASE) return false;
  return key < 0x110000;
}

int sortKeyMode(int key) {
  switch (key) {
    case KEY_CTRL | KEY_F3: return SM_NAME;
    case KEY_CTRL | KEY_F4: return SM_EXT;
    case KEY_CTRL | KEY_F5: return SM_MTIME;
    case KEY_CTRL | KEY_F6: return SM_SIZE;
    case KEY_CTRL | KEY_F7: return SM_UNSORTED;
    default: return 0;
  }
}

// The host's own key bar labels, row by row (see KeyBarRow); the other rows are empty.
constexpr Msg kNoLabel = Msg::Count;  // an empty label
const Msg kHostLabels[3][12] = {
    {Msg::KeyHelp, kNoLabel, Msg::KeyView, Msg::KeyEdit, Msg::KeyCopy, Msg::KeyMove, kNoLabel,
     Msg::KeyDelete, kNoLabel, Msg::KeyQuit, Msg::KeyPlugin, kNoLabel},
    {Msg::KeyLeft, Msg::KeyRight, Msg::KeyName, Msg::KeyExtension, Msg::KeyTime, Msg::KeySize,
     Msg::KeyUnsort, kNoLabel, kNoLabel, kNoLabel, kNoLabel, Msg::KeySort},
    {Msg::KeyLeft, Msg::KeyRight, kNoLabel, kNoLabel, kNoLabel, kNoLabel, kNoLabel, kNoLabel,
     kNoLabel, kNoLabel, kNoLabel, kNoLabel},
};

}  // namespace

PanelsWindow::PanelsWindow(PluginHost& host, const Settings& settings,
                           const std::string& startFolder)
    : Window(WTYPE_PANELS, Placement::FullScreen), host_(host) {
  setAcceptsPluginText(true);
  for (int row = 0; row < static_cast<int>(std::size(kHostLabels)); ++row) {
    KeyBar::Labels labels;
    for (size_t k = 0; k < labels.size(); ++k) labels[k] = msg(kHostLabels[row][k]);
    keyBar_.setLabels(static_cast<KeyBar::Row>(row), labels);
  }
  layoutOptions_.shrink = settings.panelShrink;
  layoutOptions_.keyBar = settings.keyBar;
  uiSetKeyBarShown(settings.keyBar);
  active_ = settings.activeSide == 1 ? 1 : 0;
  std::string cwd = currentFolder();
  std::string folders[2] = {settings.leftFolder, settings.rightFolder};
  if (!startFolder.empty()) folders[active_] = normalize(startFolder[0] == '/' ? startFolder : cwd + "/" + startFolder);
  for (int side = 0; side < 2; ++side) {
    std::string f = folders[side].empty() || folders[side][0] != '/' ? cwd : folders[side];
    sides_[static_cast<size_t>(side)].files = std::make_unique<FilePanel>(f);
  }
  sides_[0].files->setSort(settings.leftSort, settings.leftReversed);
  sides_[1].files->setSort(settings.rightSort, settings.rightReversed);
}

PanelsWindow::~PanelsWindow() {
  PanelControl* self = this;
  if (host_.panelControl() == self) host_.setPanelControl(nullptr);
}

Panel& PanelsWindow::panel(int side) { return sides_[static_cast<size_t>(side)].panel(); }

bool PanelsWindow::pluginActive() const { return sides_[static_cast<size_t>(active_)].plugin != nullptr; }

Layout PanelsWindow::layout() const { return computeLayout(screenSize(), layoutOptions_); }

Settings PanelsWindow::currentSettings() const {
  Settings s;
  s.language = language_;
  s.panelShrink = std::min(layoutOptions_.shrink, maxShrink(screenSize(), layoutOptions_.keyBar));
  if (screenSize().height == 0) s.panelShrink = layoutOptions_.shrink;
  s.keyBar = layoutOptions_.keyBar;
  s.leftFolder = sides_[0].files->folder();
  s.rightFolder = sides_[1].files->folder();
  s.leftSort = sides_[0].files->sortMode();
  s.rightSort = sides_[1].files->sortMode();
  s.leftReversed = sides_[0].files->sortReversed();
  s.rightReversed = sides_[1].files->sortReversed();
  s.activeSide = active_;
  return s;
}

// ---- life of the window ----------------------------------------------------------------------

void PanelsWindow::onOpen() {
  owner_ = std::this_thread::get_id();
  host_.setPanelControl(this);
  publish();
  if (Ui* ui = Ui::instance()) {
    ui->post(*this, [this] {
      if (startPlugins_) host_.startAll();
      if (!startupErrors_.empty()) {
        std::vector<std::string> lines = {msg(Msg::PluginsNotLoaded)};
        lines.insert(lines.end(), startupErrors_.begin(), startupErrors_.end());
        startupErrors_.clear();
        showError(msg(Msg::PluginsTitle), lines);
      }
      if (quitRequested_) quit();
    });
  }
}

void PanelsWindow::requestQuit() {
  quitRequested_ = true;
  if (Ui* ui = Ui::instance()) ui->post(*this, [this] { quit(); });
}

void PanelsWindow::quit() {
  if (quitting_) return;
  quitting_ = true;
  close(0);
}

void PanelsWindow::onClose() {
  // Plugin panels close first (ClosePlugin), then every plugin hears ExitFAR, while the
  // screen still works for any box they show.
  for (int side = 0; side < 2; ++side) closePluginPanel(side);
  host_.exitAll();
  PanelControl* self = this;
  if (host_.panelControl() == self) host_.setPanelControl(nullptr);
}

void PanelsWindow::onResize(Size screen) {
  Window::onResize(screen);  // follows the screen and redraws everything
}

// ---- snapshot for Control -------------------------------------------------------------------

void PanelsWindow::publish() {
  Layout l = layout();
  std::array<SideSnapshot, 2> snap;
  for (int side = 0; side < 2; ++side) {
    Side& s = sides_[static_cast<size_t>(side)];
    Panel& p = s.panel();
    Rect r = side == 0 ? l.left : l.right;
    SideSnapshot& o = snap[static_cast<size_t>(side)];
    o.rect = TRect{r.x, r.y, r.right(), r.bottom()};
    o.visible = (side == 0 ? l.leftVisible : l.rightVisible) && !r.empty();
    o.plugin = s.plugin != nullptr;
    o.handle = s.plugin ? s.plugin->handle() : INVALID_HANDLE_VALUE32;
    o.current = p.cursor();
    o.top = p.top();
    o.count = p.count();
    o.selected = p.selectedCount();
    o.sortMode = s.plugin ? s.plugin->sortMode() : s.files->sortMode();
    if (s.plugin) o.items = s.plugin->items();
  }
  std::lock_guard lock(snapshotMutex_);
  snapshot_ = std::move(snap);
  snapshotActive_ = active_;
}

int32_t PanelsWindow::control(HANDLE32 plugin, int32_t command, void* param) noexcept {
  try {
    auto sideFor = [&](HANDLE32 h) {  // snapshotMutex_ held
      if (h == INVALID_HANDLE_VALUE32) return snapshotActive_;
      const SideSnapshot& a = snapshot_[static_cast<size_t>(snapshotActive_)];
      if (a.plugin && a.handle == h) return snapshotActive_;
      const SideSnapshot& b = snapshot_[static_cast<size_t>(1 - snapshotActive_)];
      if (b.plugin && b.handle == h) return 1 - snapshotActive_;
      return -1;
    };
    if (command == FCTL_GETPANELINFO || command == FCTL_GETPANELSHORTINFO) {
      auto* info = static_cast<TPanelInfo*>(param);
      if (!info) return 0;
      std::memset(info, 0, sizeof *info);
      std::lock_guard lock(snapshotMutex_);
      int side = sideFor(plugin);
      if (side < 0) return 0;
      const SideSnapshot& s = snapshot_[static_cast<size_t>(side)];
      info->PanelType = PTYPE_FILEPANEL;
      info->Plugin = s.plugin ? 1 : 0;
      info->PanelRect = s.rect;
      info->CurrentItem = s.current;
      info->TopPanelItem = s.top;
      info->Visible = s.visible ? 1 : 0;
      info->Focus = side == snapshotActive_ ? 1 : 0;
      info->SortMode = s.sortMode;
      info->SelectedItemsNumber = s.selected;
      if (command == FCTL_GETPANELINFO && s.items) {
        info->PanelItems = const_cast<TPluginPanelItem*>(s.items->data());
        info->ItemsNumber = static_cast<int32_t>(s.items->size());
      } else {
        info->ItemsNumber = s.plugin || command == FCTL_GETPANELSHORTINFO ? s.count : 0;
      }
      return 1;
    }
    if (command == FCTL_REDRAWPANEL || command == FCTL_UPDATEPANEL) {
      std::optional<TPanelRedrawInfo> where;
      if (command == FCTL_REDRAWPANEL && param) where = *static_cast<const TPanelRedrawInfo*>(param);
      HANDLE32 handle;
      int side;
      {
        std::lock_guard lock(snapshotMutex_);
        side = sideFor(plugin);
        if (side < 0) return 0;
        handle = snapshot_[static_cast<size_t>(side)].handle;
      }
      auto apply = [this, side, handle, where, command] {
        Side& s = sides_[static_cast<size_t>(side)];
        HANDLE32 now = s.plugin ? s.plugin->handle() : INVALID_HANDLE_VALUE32;
        if (now != handle) return;  // the panel changed meanwhile
        if (command == FCTL_UPDATEPANEL) {
          rereadSide(side);
        } else if (where) {
          Panel& p = s.panel();
          p.setTop(where->TopPanelItem);
          p.setCursor(where->CurrentItem);
        }
        refresh();
        publish();
      };
      // A cursor move is done at once (DeleteFiles reads it back); a reread waits until the
      // plugin call that asked for it has returned.
      if (command == FCTL_REDRAWPANEL && onOwnerThread()) {
        apply();
      } else if (Ui* ui = Ui::instance()) {
        ui->post(*this, apply);
      }
      return 1;
    }
  } catch (...) {
  }
  return 0;
}

// ---- drawing ----------------------------------------------------------------------------------

void PanelsWindow::onDraw() {
  Layout l = layout();
  Size s = screenSize();
  // The rows between the panels and the command line are only cleared here: a plugin's
  // status line lives there between full repaints.
  if (l.commandRow > l.freeTop)
    fill(Rect{0, l.freeTop, s.width, l.commandRow - l.freeTop}, U' ', paletteColor(COL_COMMANDLINEUSERSCREEN));
  refresh();
  publish();
}

void PanelsWindow::refresh() {
  drawPanels();
  drawCommandLine();
  drawKeyBar();
}

void PanelsWindow::drawPanels() {
  Layout l = layout();
  if (!l.leftVisible || !l.rightVisible) {
    Rect area{0, 0, screenSize().width, l.freeTop};
    if (!l.leftVisible && !l.rightVisible) drawUserScreen(area);
    else drawUserScreen(l.leftVisible ? l.right : l.left);
  }
  if (l.leftVisible) drawSide(0);
  if (l.rightVisible) drawSide(1);
}

void PanelsWindow::drawSide(int side) {
  Layout l = layout();
  bool visible = side == 0 ? l.leftVisible : l.rightVisible;
  if (!visible) return;
  Rect r = side == 0 ? l.left : l.right;
  panel(side).draw(*this, r, side == active_);
}

void PanelsWindow::drawUserScreen(Rect area) {
  if (area.empty()) return;
  const uint8_t attr = paletteColor(COL_COMMANDLINEUSERSCREEN);
  fill(area, U' ', attr);
  Ui* ui = Ui::instance();
  std::string out = ui ? ui->capturedOutput() : std::string();
  std::vector<std::string> lines;
  std::string cur;
  for (char c : out) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  int first = std::max(0, static_cast<int>(lines.size()) - area.h);
  for (int i = first, y = area.y; i < static_cast<int>(lines.size()); ++i, ++y)
    text(area.x, y, cutToWidth(lines[static_cast<size_t>(i)], area.w), attr, area.w);
}

void PanelsWindow::drawCommandLine() {
  commandLineStale_ = false;
  Layout l = layout();
  Size s = screenSize();
  if (s.height <= 0 || s.width <= 0) return;
  const uint8_t attr = paletteColor(COL_COMMANDLINE);
  int y = l.commandRow;
  fill(Rect{0, y, s.width, 1}, U' ', attr);
  std::string folder = sides_[static_cast<size_t>(active_)].files->folder();
  std::string prompt = folder + "> ";
  if (textWidth(prompt) > s.width / 2) prompt = "…" + baseName(folder) + "> ";
  if (textWidth(prompt) > s.width / 2) prompt = "> ";
  int px = text(0, y, prompt, attr);
  int room = s.width - px - 1;
  // Long commands show their end, where the cursor is.
  std::string_view shown = room > 0 ? std::string_view(command_).substr(tailThatFits(command_, room))
                                    : std::string_view();
  int cx = px + text(px, y, shown, attr, std::max(0, room));
  setCursor(std::min(cx, s.width - 1), y, true);
}

void PanelsWindow::updateKeyBarOverrides() {
  const PluginPanel* p = sides_[static_cast<size_t>(active_)].plugin.get();
  if (!p) {
    keyBar_.clearOverrides();
    return;
  }
  // The panel keeps its own copy of the plugin's labels; hand the bar pointers into it.
  TKeyBarTitles titles;
  std::memset(&titles, 0, sizeof titles);
  const char** rows[7] = {titles.Titles, titles.CtrlTitles, titles.AltTitles, titles.ShiftTitles,
                          titles.CtrlShiftTitles, titles.AltShiftTitles, titles.CtrlAltTitles};
  for (size_t r = 0; r < 7; ++r)
    for (size_t k = 0; k < KEYBAR_KEYS; ++k)
      if (const auto& label = p->keyBar()[r][k]) rows[r][k] = label->c_str();
  keyBar_.setOverrides(&titles);
}

void PanelsWindow::drawKeyBar() {
  Layout l = layout();
  if (l.keyBarRow < 0) return;
  updateKeyBarOverrides();
  shownRow_ = keyBar_.shownRow();
  keyBar_.draw(*this, 0, l.keyBarRow, screenSize().width);
}

// The row of a function key pressed with modifiers shows for a moment; idle time puts the
// plain row back.
std::chrono::milliseconds PanelsWindow::idleInterval() const {
  if (commandLineStale_) return std::chrono::milliseconds(1);
  return shownRow_ != KeyBar::Plain ? std::chrono::milliseconds(250) : std::chrono::milliseconds(0);
}

void PanelsWindow::onIdle() {
  if (commandLineStale_) drawCommandLine();
  if (keyBar_.shownRow() != shownRow_) drawKeyBar();
}

// ---- keys -------------------------------------------------------------------------------------

bool PanelsWindow::onKey(int key) {
  if (quitting_) return true;
  // Function keys show the row of their modifiers on the key bar.
  keyBar_.noteKey(key);
  bool rowChanged = keyBar_.shownRow() != shownRow_;

  // Every key goes to a plugin panel first, except Enter that runs a typed command.
  bool commandEnter = key == KEY_ENTER && !trim(command_).empty();
  if (pluginActive() && !commandEnter) {
    PluginPanel* p = sides_[static_cast<size_t>(active_)].plugin.get();
    publish();
    if (p->processKey(key)) {
      if (sides_[static_cast<size_t>(active_)].plugin.get() == p) p->refreshInfo();
      refresh();
      publish();
      return true;
    }
  }
  if (rowChanged) drawKeyBar();
  handleKey(key);
  if (quitting_) return true;
  // Moving the cursor changes the active panel only; typed text changes the command line only,
  // drawn once the keys that came in together are done (a paste is thousands of keys);
  // everything else repaints the lot.
  static const int kPanelOnly[] = {KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END,
                                   KEY_LEFT, KEY_RIGHT, KEY_INS, KEY_SHIFT | KEY_UP,
                                   KEY_SHIFT | KEY_DOWN, KEY_NUMPAD_ADD, KEY_NUMPAD_SUBTRACT, KEY_MULTIPLY};
  if (std::find(std::begin(kPanelOnly), std::end(kPanelOnly), key) != std::end(kPanelOnly))
    drawSide(active_);
  else if (isPrintableKey(key))
    commandLineStale_ = true;
  else
    refresh();
  publish();
  return true;
}

bool PanelsWindow::handleKey(int key) {
  Side& side = sides_[static_cast<size_t>(active_)];
  Panel& p = side.panel();
  Layout l = layout();
  Rect r = active_ == 0 ? l.left : l.right;
  int page = std::max(1, PanelGeometry::of(r).itemRows - 1);

  if (int mode = sortKeyMode(key)) {
    setSort(mode);
    return true;
  }
  switch (key) {
    case KEY_F10: quit(); return true;
    case KEY_TAB: {
      bool otherVisible = active_ == 0 ? l.rightVisible : l.leftVisible;
      if (otherVisible) active_ = 1 - active_;
      return true;
    }
    case KEY_UP: p.moveCursor(-1); return true;
    case KEY_DOWN: p.moveCursor(1); return true;
    case KEY_PGUP: p.moveCursor(-page); return true;
    case KEY_PGDN: p.moveCursor(page); return true;
    case KEY_HOME: p.setCursor(0); return true;
    case KEY_END: p.setCursor(p.count() - 1); return true;
    case KEY_LEFT: p.moveCursor(-page); return true;
    case KEY_RIGHT: p.moveCursor(page); return true;
    case KEY_INS:
      p.setSelected(p.cursor(), !p.isSelected(p.cursor()));
      p.moveCursor(1);
      return true;
    case KEY_SHIFT | KEY_UP:
    case KEY_SHIFT | KEY_DOWN:
      p.setSelected(p.cursor(), !p.isSelected(p.cursor()));
      p.moveCursor(key == (KEY_SHIFT | KEY_UP) ? -1 : 1);
      return true;
    case KEY_NUMPAD_ADD: p.selectAll(true); return true;
    case KEY_NUMPAD_SUBTRACT: p.selectAll(false); return true;
    case KEY_MULTIPLY: p.invertSelection(); return true;
    case KEY_CTRL | 'R': rereadSide(active_); return true;
    case KEY_CTRL | KEY_F12: showSortMenu(); return true;
    case KEY_CTRL | KEY_UP:
      layoutOptions_.shrink = std::min(layoutOptions_.shrink, maxShrink(screenSize(), layoutOptions_.keyBar)) + 1;
      layoutOptions_.shrink = std::min(layoutOptions_.shrink, maxShrink(screenSize(), layoutOptions_.keyBar));
      onDraw();
      return true;
    case KEY_CTRL | KEY_DOWN:
      layoutOptions_.shrink =
          std::max(0, std::min(layoutOptions_.shrink, maxShrink(screenSize(), layoutOptions_.keyBar)) - 1);
      onDraw();
      return true;
    case KEY_CTRL | 'O':
      layoutOptions_.panelsHidden = !layoutOptions_.panelsHidden;
      onDraw();
      return true;
    case KEY_CTRL | 'B':
      layoutOptions_.keyBar = !layoutOptions_.keyBar;
      uiSetKeyBarShown(layoutOptions_.keyBar);
      onDraw();
      return true;
    case KEY_CTRL | KEY_F1:
    case KEY_CTRL | KEY_F2: {
      bool& hidden = key == (KEY_CTRL | KEY_F1) ? layoutOptions_.leftHidden : layoutOptions_.rightHidden;
      hidden = !hidden;
      int which = key == (KEY_CTRL | KEY_F1) ? 0 : 1;
      if (hidden && active_ == which &&
          !(which == 0 ? layoutOptions_.rightHidden : layoutOptions_.leftHidden))
        active_ = 1 - which;
      onDraw();
      return true;
    }
    case KEY_ALT | KEY_F1: showDiskMenu(0); return true;
    case KEY_ALT | KEY_F2: showDiskMenu(1); return true;
    case KEY_F11: showPluginsMenu(); return true;
    case KEY_F1: showHelp(); return true;
    case KEY_F3: viewOrEdit(false); return true;
    case KEY_F4: viewOrEdit(true); return true;
    case KEY_F5: copyOrMove(false); return true;
    case KEY_F6: copyOrMove(true); return true;
    case KEY_F8: deleteItems(); return true;
    case KEY_DEL:
      if (command_.empty()) deleteItems();
      return true;
    case KEY_CTRL | KEY_PGUP:
      if (side.plugin) {
        closePluginPanel(active_);
      } else {
        try {
          side.files->goUp();
        } catch (const std::exception& e) {
          showError(msg(Msg::ErrorTitle), {msg(Msg::CannotReadFolderAbove), e.what()});
        }
      }
      return true;
    case KEY_CTRL | KEY_PGDN:
      if (!side.plugin && p.count() > 0 && p.isFolder(p.cursor())) enter();
      return true;
    case KEY_CTRL | '\\':
      changeFolder(active_, "/");
      return true;
    case KEY_CTRL | KEY_ENTER:
      if (p.count() > 0 && p.isSelectable(p.cursor())) {
        if (!command_.empty() && command_.back() != ' ') command_ += ' ';
        command_ += shellQuote(p.itemName(p.cursor())) + " ";
      }
      return true;
    default:
      return handleCommandLineKey(key);
  }
}

void PanelsWindow::quickJump(char32_t letter) {
  Panel& p = panel(active_);
  auto fold = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (int step = 1; step <= p.count(); ++step) {
    int i = (p.cursor() + step) % p.count();
    std::u32string name = fromUtf8(p.itemName(i));
    if (!name.empty() && fold(name[0]) == fold(letter)) {
      p.setCursor(i);
      return;
    }
  }
}

bool PanelsWindow::handleCommandLineKey(int key) {
  if (key == KEY_ENTER) {
    if (!trim(command_).empty()) {
      std::string line = command_;
      command_.clear();
      drawCommandLine();
      executeCommand(line);
    } else {
      enter();
    }
    return true;
  }
  if (key == KEY_BS) {
    command_.erase(lastCharStart(command_));
    return true;
  }
  if (key == KEY_ESC || key == (KEY_CTRL | 'Y')) {
    command_.clear();
    return true;
  }
  // Alt+letter: the next item whose name starts with it.
  if ((key & KEY_MODIFIER_MASK) == KEY_ALT && isPrintableKey(key & KEY_BASE_MASK)) {
    quickJump(static_cast<char32_t>(key & KEY_BASE_MASK));
    return true;
  }
  if (isPrintableKey(key)) {
    if (command_.size() + 4 <= kMaxCommandBytes) appendUtf8(command_, static_cast<char32_t>(key));
    return true;
  }
  return false;
}

void PanelsWindow::enter() {
  Side& side = sides_[static_cast<size_t>(active_)];
  if (side.plugin) return;  // the plugin had its chance in ProcessKey
  FilePanel& f = *side.files;
  if (f.count() == 0) return;
  if (!f.isFolder(f.cursor())) {
    viewOrEdit(false);  // a file: show it
    return;
  }
  try {
    f.enter();
  } catch (const std::exception& e) {
    showError(msg(Msg::ErrorTitle),
              {msg(Msg::CannotOpenFolder), f.itemName(f.cursor()), e.what()});
  }
}

void PanelsWindow::changeFolder(int side, const std::string& folder) {
  Side& s = sides_[static_cast<size_t>(side)];
  try {
    // A folder that cannot be read throws before anything changed.
    s.files->changeFolder(normalize(folder));
    closePluginPanel(side);
  } catch (const std::exception& e) {
    showError(msg(Msg::ErrorTitle), {msg(Msg::CannotOpenFolder), folder, e.what()});
  }
}

void PanelsWindow::rereadSide(int side) {
  Side& s = sides_[static_cast<size_t>(side)];
  if (s.plugin) {
    PluginPanel* p = s.plugin.get();
    p->reread();
    // Both panels may show the same plugin panel: both read it again.
    Side& o = sides_[static_cast<size_t>(1 - side)];
    if (o.plugin && &o.plugin->module() == &p->module() && o.plugin->handle() == p->handle())
      o.plugin->reread();
  } else {
    s.files->reread();
  }
}

void PanelsWindow::setSort(int mode) {
  Side& s = sides_[static_cast<size_t>(active_)];
  if (s.plugin) {
    bool rev = s.plugin->sortMode() == mode ? !s.plugin->sortReversed() : false;
    s.plugin->setSort(mode, rev);
  } else {
    bool rev = s.files->sortMode() == mode ? !s.files->sortReversed() : false;
    s.files->setSort(mode, rev);
  }
}

void PanelsWindow::showSortMenu() {
  struct Choice { Msg text; int mode; };
  static const Choice choices[] = {{Msg::SortName, SM_NAME}, {Msg::SortExtension, SM_EXT},
                                   {Msg::SortTime, SM_MTIME}, {Msg::SortSize, SM_SIZE},
                                   {Msg::SortUnsorted, SM_UNSORTED},
                                   {Msg::SortDescription, SM_DESCR}};
  Side& s = sides_[static_cast<size_t>(active_)];
  int current = s.plugin ? s.plugin->sortMode() : s.files->sortMode();
  bool reversed = s.plugin ? s.plugin->sortReversed() : s.files->sortReversed();
  std::vector<MenuItem> items;
  std::vector<int> modes;
  for (const Choice& c : choices) {
    if (c.mode == SM_DESCR && !s.plugin) continue;
    MenuItem m;
    m.text = msg(c.text);
    if (c.mode == current) {
      m.selected = m.checked = true;
      m.text += reversed ? "  " + msg(Msg::SortReversed) : "";
    }
    items.push_back(m);
    modes.push_back(c.mode);
  }
  MenuSpec spec;
  spec.title = msg(Msg::SortTitle);
  spec.bottom = msg(Msg::SortBottom);
  int choice = runMenu(spec, items);
  if (choice >= 0 && choice < static_cast<int>(modes.size())) setSort(modes[static_cast<size_t>(choice)]);
}

// ---- plugin panels ----------------------------------------------------------------------------

void PanelsWindow::openPluginPanel(int side, PluginModule& module, HANDLE32 handle) {
  Side& s = sides_[static_cast<size_t>(side)];
  int sort = s.plugin ? s.plugin->sortMode() : s.files->sortMode();
  auto panel = std::make_unique<PluginPanel>(module, handle, sort);
  panel->reread();
  closePluginPanel(side);
  s.plugin = std::move(panel);
  active_ = side;
  if (side == 0) layoutOptions_.leftHidden = false;
  else layoutOptions_.rightHidden = false;
  layoutOptions_.panelsHidden = false;
  onDraw();
}

void PanelsWindow::closePluginPanel(int side) {
  Side& s = sides_[static_cast<size_t>(side)];
  if (!s.plugin) return;
  std::unique_ptr<PluginPanel> p = std::move(s.plugin);
  publish();
  p->close();
}

void PanelsWindow::showPluginsMenu(int openFrom) {
  struct Entry { PluginModule* module; int index; };
  std::vector<Entry> entries;
  std::vector<MenuItem> items;
  for (size_t i = 0; i < host_.size(); ++i) {
    PluginModule& m = host_.at(i);
    if (!m.exports().OpenPlugin) continue;
    PluginInfoCopy info = m.queryInfo();
    if (openFrom == OPEN_PLUGINSMENU && (info.flags & PF_DISABLEPANELS)) continue;
    if (openFrom == OPEN_VIEWER && !(info.flags & PF_VIEWER)) continue;
    if (openFrom == OPEN_EDITOR && !(info.flags & PF_EDITOR)) continue;
    for (size_t k = 0; k < info.pluginsMenu.size(); ++k) {
      MenuItem item;
      item.text = info.pluginsMenu[k].empty() ? m.name() : info.pluginsMenu[k];
      items.push_back(item);
      entries.push_back({&m, static_cast<int>(k)});
    }
  }
  if (items.empty()) {
    showError(msg(Msg::PluginsTitle), {msg(Msg::NoPluginMenuItem)});
    return;
  }
  MenuSpec spec;
  spec.title = msg(Msg::PluginsTitle);
  spec.autoHighlight = true;
  int choice = runMenu(spec, items);
  if (choice < 0 || choice >= static_cast<int>(entries.size()) || quitting_) return;
  Entry e = entries[static_cast<size_t>(choice)];
  int side = active_;
  HANDLE32 h = e.module->exports().OpenPlugin(openFrom, e.index);
  if (h != INVALID_HANDLE_VALUE32 && !quitting_) openPluginPanel(side, *e.module, h);
}

void PanelsWindow::showDiskMenu(int side) {
  struct Entry { std::string folder; PluginModule* module = nullptr; int index = 0; };
  std::vector<Entry> entries;
  std::vector<MenuItem> items;
  std::vector<Location> places = diskLocations();
  int hot = 1;
  for (const Location& loc : places) {
    MenuItem m;
    std::string key = hot <= 9 ? "&" + std::to_string(hot) : " ";
    ++hot;
    m.text = key + "  " + loc.label + "  " + loc.path;
    m.selected = !sides_[static_cast<size_t>(side)].plugin &&
                 sides_[static_cast<size_t>(side)].files->folder() == loc.path;
    items.push_back(m);
    entries.push_back({loc.path});
  }
  bool separated = false;
  for (size_t i = 0; i < host_.size(); ++i) {
    PluginModule& m = host_.at(i);
    if (!m.exports().OpenPlugin) continue;
    PluginInfoCopy info = m.queryInfo();
    for (size_t k = 0; k < info.diskMenu.size(); ++k) {
      if (!separated) {
        MenuItem sep;
        sep.separator = true;
        items.push_back(sep);
        entries.push_back({});
        separated = true;
      }
      MenuItem item;
      std::string key = hot <= 9 ? "&" + std::to_string(hot) : " ";
      ++hot;
      item.text = key + "  " + (info.diskMenu[k].empty() ? m.name() : info.diskMenu[k]);
      items.push_back(item);
      Entry e;
      e.module = &m;
      e.index = static_cast<int>(k);
      entries.push_back(e);
    }
  }
  MenuSpec spec;
  spec.title = msg(side == 0 ? Msg::DiskMenuLeft : Msg::DiskMenuRight);
  Layout l = layout();
  Rect r = side == 0 ? l.left : l.right;
  spec.x = std::max(0, r.x + r.w / 2 - 16);
  int choice = runMenu(spec, items);
  if (choice < 0 || choice >= static_cast<int>(entries.size()) || quitting_) return;
  const Entry& e = entries[static_cast<size_t>(choice)];
  if (e.module) {
    HANDLE32 h = e.module->exports().OpenPlugin(OPEN_DISKMENU, e.index);
    if (h != INVALID_HANDLE_VALUE32 && !quitting_) openPluginPanel(side, *e.module, h);
  } else if (!e.folder.empty()) {
    changeFolder(side, e.folder);
    active_ = side;
  }
}

bool PanelsWindow::openFromCommandLine(const std::string& line) {
  for (size_t i = 0; i < host_.size(); ++i) {
    PluginModule& m = host_.at(i);
    if (!m.exports().OpenPlugin) continue;
    PluginInfoCopy info = m.queryInfo();
    for (const std::string& prefix : info.prefixes) {
      if (line.size() <= prefix.size() || line[prefix.size()] != ':' ||
          ::strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) != 0)
        continue;
      std::string arg = (info.flags & PF_FULLCMDLINE) ? line : line.substr(prefix.size() + 1);
      int side = active_;
      HANDLE32 h = m.exports().OpenPlugin(OPEN_COMMANDLINE, reinterpret_cast<intptr_t>(arg.c_str()));
      if (h != INVALID_HANDLE_VALUE32 && !quitting_) openPluginPanel(side, m, h);
      return true;
    }
  }
  return false;
}

void PanelsWindow::executeCommand(const std::string& typed) {
  std::string line = trim(typed);
  if (line.empty()) return;
  if (openFromCommandLine(line)) return;
  if (line == "exit") {
    quit();
    return;
  }
  if (line == "cd" || line.rfind("cd ", 0) == 0) {
    std::string arg = trim(line.substr(2));
    if (arg.size() >= 2 && (arg.front() == '"' || arg.front() == '\'') && arg.back() == arg.front())
      arg = arg.substr(1, arg.size() - 2);
    if (arg.empty()) arg = "~";
    arg = expandHome(arg);
    if (arg[0] != '/') arg = sides_[static_cast<size_t>(active_)].files->folder() + "/" + arg;
    changeFolder(active_, arg);
    return;
  }
  runShell(line);
}

void PanelsWindow::runShell(const std::string& line) {
  Ui* ui = Ui::instance();
  std::string folder = sides_[static_cast<size_t>(active_)].files->folder();
  const char* shellEnv = std::getenv("SHELL");
  std::string shell = shellEnv && *shellEnv == '/' ? shellEnv : "/bin/sh";
  bool terminal = ui && !ui->headless();
  if (ui) ui->suspend();
  if (terminal) {
    std::string echo = "\n" + screenText(folder) + "$ " + screenText(line) + "\n";
    ssize_t n = ::write(STDOUT_FILENO, echo.data(), echo.size());
    (void)n;
  }
  // Like system(): the shell's child gets Ctrl+C, the host does not.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string dashC = "-c";
  char* argv[] = {shell.data(), dashC.data(), const_cast<char*>(line.c_str()), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (ui) ui->resume();
  if (rc != 0)
    showError(msg(Msg::ErrorTitle), {msgf(Msg::CannotStartShell, {shell}), std::strerror(rc)});
  for (int side = 0; side < 2; ++side) sides_[static_cast<size_t>(side)].files->reread();
  onDraw();
}

void PanelsWindow::copyOrMove(bool move) {
  const std::string what = msg(move ? Msg::MoveTitle : Msg::CopyTitle);
  Side& src = sides_[static_cast<size_t>(active_)];
  Side& dst = sides_[static_cast<size_t>(1 - active_)];
  if (src.plugin) {
    showError(what, {msg(Msg::CannotCopyOut)});
    return;
  }
  if (!dst.plugin) {
    showError(what, {msg(Msg::NoCopyBetweenFolders), msg(Msg::OpenPluginOnOtherSide)});
    return;
  }
  if (!dst.plugin->canPut()) {
    showError(what, {msg(Msg::PanelTakesNoFiles)});
    return;
  }
  std::vector<TPluginPanelItem> items = src.files->itemsForPlugin();
  if (items.empty()) return;
  std::string subject = items.size() == 1
                            ? msgf(Msg::QuotedName, {items[0].FindData.cFileName})
                            : msgf(Msg::ItemCount, {std::to_string(items.size())});
  MessageBoxSpec box;
  box.title = what;
  box.lines = {msgf(move ? Msg::MoveTo : Msg::CopyTo, {subject}), dst.plugin->title()};
  box.buttons = {msg(move ? Msg::MoveButton : Msg::CopyButton), msg(Msg::CancelButton)};
  if (messageBox(box) != 0 || quitting_) return;
  std::string folder = src.files->folder();
  if (::chdir(folder.c_str()) != 0) {
    showError(msg(Msg::ErrorTitle), {msg(Msg::CannotMakeCurrent), folder, std::strerror(errno)});
    return;
  }
  PluginPanel* target = dst.plugin.get();
  publish();
  int32_t rc = target->module().exports().PutFiles(target->handle(), items.data(),
                                                     static_cast<int32_t>(items.size()),
                                                     move ? 1 : 0, 0);
  int dstSide = 1 - active_;
  if (rc && sides_[static_cast<size_t>(dstSide)].plugin.get() == target) {
    rereadSide(dstSide);
    src.files->selectAll(false);
  }
  src.files->reread();
  onDraw();
}

void PanelsWindow::deleteItems() {
  Side& s = sides_[static_cast<size_t>(active_)];
  if (!s.plugin) {
    showError(msg(Msg::DeleteTitle), {msg(Msg::NoDeleteInFolder)});
    return;
  }
  if (!s.plugin->canDelete()) {
    showError(msg(Msg::DeleteTitle), {msg(Msg::PanelDeletesNothing)});
    return;
  }
  std::vector<TPluginPanelItem> items = s.plugin->chosenItems();
  if (items.empty()) return;
  PluginPanel* p = s.plugin.get();
  std::string subject = items.size() == 1 ? msgf(Msg::QuotedName, {p->itemName(p->cursor())})
                                          : msgf(Msg::ItemCount, {std::to_string(items.size())});
  if (items.size() == 1 && p->selectedCount() == 1)
    for (int i = 0; i < p->count(); ++i)
      if (p->isSelected(i)) subject = msgf(Msg::QuotedName, {p->itemName(i)});
  MessageBoxSpec box;
  box.title = msg(Msg::DeleteTitle);
  box.lines = {msgf(Msg::DeleteFrom, {subject}), p->title()};
  box.buttons = {msg(Msg::DeleteButton), msg(Msg::CancelButton)};
  box.warning = true;
  if (messageBox(box) != 0 || quitting_) return;
  publish();
  int32_t rc = p->module().exports().DeleteFiles(p->handle(), items.data(),
                                                   static_cast<int32_t>(items.size()), 0);
  // The cursor stays at the index the plugin chose with FCTL_REDRAWPANEL (applied already);
  // reread keeps it, clamped to the new list.
  if (rc && sides_[static_cast<size_t>(active_)].plugin.get() == p) rereadSide(active_);
  onDraw();
}

void PanelsWindow::viewOrEdit(bool edit) {
  Side& s = sides_[static_cast<size_t>(active_)];
  if (s.plugin) {
    // The items a plugin hands over carry a name and columns, never the folder of a file.
    showError(msg(edit ? Msg::EditTitle : Msg::ViewTitle), {msg(Msg::PluginItemsHaveNoPath)});
    return;
  }
  FilePanel& f = *s.files;
  if (f.count() == 0 || f.isFolder(f.cursor())) return;
  FileWindowOptions options;
  options.showKeyBar = layoutOptions_.keyBar;
  options.onPluginsMenu = [this, edit] { showPluginsMenu(edit ? OPEN_EDITOR : OPEN_VIEWER); };
  std::string path = joinPath(f.folder(), f.itemName(f.cursor()));
  if (edit) runEditor(path, options);
  else runViewer(path, options);
  f.reread();
}

void PanelsWindow::showHelp() {
  Side& s = sides_[static_cast<size_t>(active_)];
  if (s.plugin) {
    showPluginHelp(s.plugin->module().number(), "");
    return;
  }
  std::string file = hostHelpFile(uiLanguage());
  if (file.empty()) {
    showError(msg(Msg::HelpTitle), {msg(Msg::NoHostHelp)});
    return;
  }
  showHelpFile(file, "");
}

void PanelsWindow::showError(const std::string& title, const std::vector<std::string>& lines) {
  MessageBoxSpec box;
  box.title = title;
  box.lines = lines;
  box.warning = true;
  messageBox(box);
}

// ---- mouse ------------------------------------------------------------------------------------

bool PanelsWindow::onMouse(const MouseInput& m) {
  if (quitting_) return true;
  Layout l = layout();
  Size s = screenSize();
  if (m.y == l.keyBarRow) {
    int key = keyBar_.onMouse(m, 0, l.keyBarRow, s.width);
    if (key) onKey(key);
    else drawKeyBar();
    return true;
  }
  for (int side = 0; side < 2; ++side) {
    Rect r = side == 0 ? l.left : l.right;
    bool visible = side == 0 ? l.leftVisible : l.rightVisible;
    if (!visible || !r.contains(m.x, m.y)) continue;
    Panel& p = panel(side);
    PanelGeometry g = PanelGeometry::of(r);
    switch (m.action) {
      case MouseInput::Action::WheelUp:
      case MouseInput::Action::WheelDown: {
        int delta = m.action == MouseInput::Action::WheelUp ? -1 : 1;
        p.setTop(std::max(0, std::min(p.top() + delta, std::max(0, p.count() - g.itemRows))));
        p.setCursor(std::max(p.top(), std::min(p.cursor(), p.top() + g.itemRows - 1)));
        break;
      }
      case MouseInput::Action::Press:
      case MouseInput::Action::DoubleClick: {
        active_ = side;
        int index = p.itemAtRow(g, m.y);
        if (index >= 0) {
          p.setCursor(index);
          if (m.button == 2 && m.action == MouseInput::Action::Press)
            p.setSelected(index, !p.isSelected(index));
          if (m.action == MouseInput::Action::DoubleClick && m.button == 0) {
            refresh();
            publish();
            // A double click opens the item, never the typed command.
            std::string typed;
            typed.swap(command_);
            onKey(KEY_ENTER);
            if (command_.empty()) command_.swap(typed);
            drawCommandLine();
            return true;
          }
        }
        break;
      }
      default:
        return true;
    }
    refresh();
    publish();
    return true;
  }
  return true;
}

}  // namespace lv
