// PanelsWindow.cpp: the panels window itself: its life, drawing, keys and mouse.
#include "app/PanelsWindow.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "FarColor.h"
#include "FarKeys.h"
#include "app/CommandLine.h"
#include "app/Locations.h"
#include "app/Paths.h"
#include "screen/Glyphs.h"
#include "ui/Help.h"
#include "ui/HostMessages.h"
#include "ui/MessageBox.h"
#include "ui/Palette.h"
#include "ui/Services.h"
#include "ui/Ui.h"

namespace lv {

using commandline::isPrintableKey;
using commandline::trim;

namespace {

// Holds the panels window together: it builds two sides from the settings, starts the plugins once
// it is open, and turns keys and mouse input into panel commands. A key is offered to an active
// plugin panel first and reaches handleKey only when the plugin leaves it; double clicks on an
// item go the same way as Enter. After a change the affected parts are drawn and publish renews
// the snapshot that plugins read, which also saves changed settings. Closing runs backwards:
// plugin panels first, then the plugins, then the control service.
std::string currentFolder() {
  char buf[4096];
  if (::getcwd(buf, sizeof buf)) return buf;
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? home : "/";
}

// Removes "." and ".." parts and doubled slashes of an absolute path.
std::string normalize(const std::string& path) {
  // Parts are stacked and ".." takes the last one off, so "/a/./b//../c" becomes "/a/c". At the
  // root ".." has nothing to remove. Links are not looked up; this works on the text alone.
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

// Returns 0 for a key that does not sort, which handleKey tests as false.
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
// The constructor casts the row index to KeyBar::Row, so the rows must stay in that order.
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
    : Window(WTYPE_PANELS, Placement::FullScreen),
      host_(host),
      language_(settings.language),
      keyChoices_(settings.keys) {
  setAcceptsPluginText(true);
  for (int row = 0; row < static_cast<int>(std::size(kHostLabels)); ++row) {
    KeyBar::Labels labels;
    for (size_t k = 0; k < labels.size(); ++k) labels[k] = msg(kHostLabels[row][k]);
    keyBar_.setLabels(static_cast<KeyBar::Row>(row), labels);
  }
  layoutOptions_.shrink = settings.panelShrink;
  layoutOptions_.keyBar = settings.keyBar;
  uiSetKeyBarShown(settings.keyBar);
  // Any saved value other than 1 means the left side.
  active_ = settings.activeSide == 1 ? 1 : 0;
  std::string cwd = currentFolder();
  std::string folders[2] = {settings.leftFolder, settings.rightFolder};
  restorePlugins_ = {settings.leftPlugin, settings.rightPlugin};
  if (!startFolder.empty()) {
    // The folder given wins over the saved ones: it shows on a file panel and becomes the
    // active one. When the active side held a plugin panel, that panel comes back and the
    // other side shows the folder; when both held one, the active side's is not restored.
    std::string& activePlugin = restorePlugins_[static_cast<size_t>(active_)];
    if (!activePlugin.empty()) {
      if (restorePlugins_[static_cast<size_t>(1 - active_)].empty())
        active_ = 1 - active_;
      else
        activePlugin.clear();
    }
    // A relative start folder counts from the folder the program was started in.
    folders[active_] = normalize(startFolder[0] == '/' ? startFolder : cwd + "/" + startFolder);
  }
  for (int side = 0; side < 2; ++side) {
    // An empty or relative saved folder is replaced by the current one, so a file panel starts
    // from an absolute path.
    std::string f = folders[side].empty() || folders[side][0] != '/' ? cwd : folders[side];
    sides_[static_cast<size_t>(side)].files = std::make_unique<FilePanel>(f);
  }
  sides_[0].files->setSort(settings.leftSort, settings.leftReversed);
  sides_[1].files->setSort(settings.rightSort, settings.rightReversed);
  host_.globalKeys().setChoices(keyChoices_);
}

PanelsWindow::~PanelsWindow() {
  PanelControl* self = this;
  // Unregisters only itself; a control service set by someone else in the meantime stays.
  if (host_.panelControl() == self) host_.setPanelControl(nullptr);
}

Panel& PanelsWindow::panel(int side) { return sides_[static_cast<size_t>(side)].panel(); }

bool PanelsWindow::pluginActive() const {
  return sides_[static_cast<size_t>(active_)].plugin != nullptr;
}

// Computed anew on each call, so a changed screen size or option takes effect without any cached
// layout to renew.
Layout PanelsWindow::layout() const { return computeLayout(screenSize(), layoutOptions_); }

Settings PanelsWindow::currentSettings() const {
  Settings s;
  s.language = language_;
  // The shrink is stored as the screen shows it, not as a larger value left over from a taller
  // screen.
  s.panelShrink = std::min(layoutOptions_.shrink, maxShrink(screenSize(), layoutOptions_.keyBar));
  // With no screen size known the cap would be 0 and would wipe the saved shrink, so the raw value
  // is kept.
  if (screenSize().height == 0) s.panelShrink = layoutOptions_.shrink;
  s.keyBar = layoutOptions_.keyBar;
  // Folders and sort modes come from the file panels even while a plugin panel covers one, so the
  // folder beneath is remembered.
  s.leftFolder = sides_[0].files->folder();
  s.rightFolder = sides_[1].files->folder();
  s.leftSort = sides_[0].files->sortMode();
  s.rightSort = sides_[1].files->sortMode();
  s.leftReversed = sides_[0].files->sortReversed();
  s.rightReversed = sides_[1].files->sortReversed();
  s.activeSide = active_;
  s.keys = keyChoices_;
  const auto pluginName = [this](int side) {
    const PluginPanel* p = sides_[static_cast<size_t>(side)].plugin.get();
    // Once onClose has closed the panels, closedPlugins_ supplies their names, so the last save
    // still records what was shown.
    return p ? p->module().name() : closedPlugins_[static_cast<size_t>(side)];
  };
  s.leftPlugin = pluginName(0);
  s.rightPlugin = pluginName(1);
  return s;
}

// ---- life of the window ----------------------------------------------------------------------

void PanelsWindow::setSettingsFile(std::string path, std::vector<Settings::BadKey> badKeys) {
  settingsFile_ = std::move(path);
  badKeys_ = std::move(badKeys);
  // The state at this point counts as saved, so the file is not written until something differs
  // from it.
  savedSettings_ = currentSettings().lines();
}

void PanelsWindow::saveSettingsIfChanged() {
  // settingsReady_ is false while the window starts and while it closes; a half restored or half
  // closed state must not reach the file.
  if (settingsFile_.empty() || !settingsReady_) return;
  const Settings current = currentSettings();
  std::vector<std::pair<std::string, std::string>> now = current.lines();
  // publish comes here after nearly each key, so an unchanged state must not cost a write.
  if (now == savedSettings_) return;
  // Settings are a convenience: a read-only home is fine, and the next change tries again.
  if (current.save(settingsFile_)) savedSettings_ = std::move(now);
}

void PanelsWindow::showSettingsProblems() {
  if (badKeys_.empty()) return;
  std::vector<std::string> lines = {msgf(Msg::SettingsNotUsed, {settingsFile_})};
  for (const Settings::BadKey& bad : badKeys_)
    lines.push_back(msgf(Msg::SettingsBadKey, {std::to_string(bad.line), bad.name, bad.action}));
  // Emptied before the box opens, so the same problems are not reported twice.
  badKeys_.clear();
  showError(msg(Msg::SettingsTitle), lines);
}

void PanelsWindow::onOpen() {
  owner_ = std::this_thread::get_id();
  host_.setPanelControl(this);
  // Gives control a first snapshot before any plugin is started below.
  publish();
  if (Ui* ui = Ui::instance()) {
    ui->setKeyHook([this](int key, int windowType) {
      // With plugins switched off the hook claims no key, and the key goes on to the window.
      return startPlugins_ && host_.pressGlobalKey(key, windowType);
    });
    // Posted rather than run here, so that plugins start, and may show boxes, after onOpen has
    // returned.
    ui->post(*this, [this] {
      if (startPlugins_) {
        host_.startAll();
        restorePluginPanels();
      }
      // Set only after the plugin panels are back; saving earlier would record their sides as
      // plain file panels. If the window is already quitting, the flag stays off.
      settingsReady_ = !quitting_;
      saveSettingsIfChanged();
      if (!startupErrors_.empty()) {
        std::vector<std::string> lines = {msg(Msg::PluginsNotLoaded)};
        lines.insert(lines.end(), startupErrors_.begin(), startupErrors_.end());
        startupErrors_.clear();
        showError(msg(Msg::PluginsTitle), lines);
      }
      showSettingsProblems();
      // Catches a quit that was asked for before or during startup.
      if (quitRequested_) quit();
    });
  }
}

void PanelsWindow::requestQuit() {
  quitRequested_ = true;
  // The request is only noted here and quit runs from the window's queue, not inside the caller.
  if (Ui* ui = Ui::instance()) ui->post(*this, [this] { quit(); });
}

void PanelsWindow::quit() {
  // Several requests may arrive; only the first closes the window.
  if (quitting_) return;
  quitting_ = true;
  close(0);
}

void PanelsWindow::onClose() {
  // Plugin panels close first (ClosePlugin), then every plugin hears ExitFAR, while the
  // screen still works for any box they show. The settings keep which panels were shown.
  settingsReady_ = false;  // the panels closing now are written at the end, as still shown
  if (Ui* ui = Ui::instance()) ui->setKeyHook({});
  for (int side = 0; side < 2; ++side) {
    const PluginPanel* p = sides_[static_cast<size_t>(side)].plugin.get();
    if (p) closedPlugins_[static_cast<size_t>(side)] = p->module().name();
    closePluginPanel(side);
  }
  host_.exitAll();
  // The control service stays registered until the plugins have heard the exit, so their calls
  // still get an answer during it.
  PanelControl* self = this;
  if (host_.panelControl() == self) host_.setPanelControl(nullptr);
}

void PanelsWindow::onResize(Size screen) {
  Window::onResize(screen);  // follows the screen and redraws everything
}

// ---- drawing ----------------------------------------------------------------------------------

void PanelsWindow::onDraw() {
  Layout l = layout();
  Size s = screenSize();
  // The rows between the panels and the command line are only cleared here, and only when
  // they moved or the panels above them were shown or hidden: a plugin's status line lives
  // there, and a plugin that sleeps while nothing changes would not draw it again.
  const FreeRows rows{Rect{0, l.freeTop, s.width, std::max(0, l.commandRow - l.freeTop)},
                      l.leftVisible, l.rightVisible};
  // Compares the visibility too: hiding a panel can leave the area unchanged while what is drawn
  // around it differs.
  if (clearedFreeRows_ != rows) {
    if (!rows.area.empty()) fill(rows.area, U' ', paletteColor(COL_COMMANDLINEUSERSCREEN));
    clearedFreeRows_ = rows;
  }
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
    // With both panels hidden the user screen fills their whole area; with one hidden it takes
    // just that panel's rectangle.
    Rect area{0, 0, screenSize().width, l.freeTop};
    if (!l.leftVisible && !l.rightVisible)
      drawUserScreen(area);
    else
      drawUserScreen(l.leftVisible ? l.right : l.left);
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
      // Carriage returns are dropped, so lines that end in CR LF come out the same as those ending
      // in LF.
      cur += c;
    }
  }
  // Keeps a last line that has no line feed yet.
  if (!cur.empty()) lines.push_back(cur);
  int first = std::max(0, static_cast<int>(lines.size()) - area.h);
  for (int i = first, y = area.y; i < static_cast<int>(lines.size()); ++i, ++y)
    text(area.x, y, cutToWidth(lines[static_cast<size_t>(i)], area.w), attr, area.w);
}

void PanelsWindow::updateKeyBarOverrides() {
  const PluginPanel* p = sides_[static_cast<size_t>(active_)].plugin.get();
  if (!p) {
    keyBar_.clearOverrides();
    return;
  }
  // The panel keeps its own copy of the plugin's labels; hand the bar pointers into it.
  TKeyBarTitles titles;
  // A null pointer marks a key for which the plugin gives no label.
  std::memset(&titles, 0, sizeof titles);
  // The order must match the rows of the panel's keyBar(): plain, Ctrl, Alt, Shift, Ctrl+Shift,
  // Alt+Shift, Ctrl+Alt.
  const char** rows[7] = {titles.Titles,       titles.CtrlTitles,      titles.AltTitles,
                          titles.ShiftTitles,  titles.CtrlShiftTitles, titles.AltShiftTitles,
                          titles.CtrlAltTitles};
  for (size_t r = 0; r < 7; ++r)
    for (size_t k = 0; k < KEYBAR_KEYS; ++k)
      if (const auto& label = p->keyBar()[r][k]) rows[r][k] = label->c_str();
  keyBar_.setOverrides(&titles);
}

void PanelsWindow::drawKeyBar() {
  Layout l = layout();
  if (l.keyBarRow < 0) return;
  updateKeyBarOverrides();
  // Remembers the row that is on screen, so onIdle and onKey can tell when a different one is due.
  shownRow_ = keyBar_.shownRow();
  keyBar_.draw(*this, 0, l.keyBarRow, screenSize().width);
}

// The row of a function key pressed with modifiers shows for a moment; idle time puts the
// plain row back.
std::chrono::milliseconds PanelsWindow::idleInterval() const {
  // Typed text waits to be drawn, so the idle call should come as soon as the keys pause.
  if (commandLineStale_) return std::chrono::milliseconds(1);
  // While a modifier row shows, four checks a second are enough to put the plain row back in time.
  return shownRow_ != KeyBar::Plain ? std::chrono::milliseconds(250) : std::chrono::milliseconds(0);
}

void PanelsWindow::onIdle() {
  if (commandLineStale_) drawCommandLine();
  if (keyBar_.shownRow() != shownRow_) drawKeyBar();
}

// ---- keys -------------------------------------------------------------------------------------

bool PanelsWindow::onKey(int key) {
  // Keys still under way when the window closes are swallowed, so none acts on panels that are
  // going.
  if (quitting_) return true;
  // Function keys show the row of their modifiers on the key bar.
  keyBar_.noteKey(key);
  // Worked out before the key is handled, because drawing the key bar updates shownRow_.
  bool rowChanged = keyBar_.shownRow() != shownRow_;

  // Every key goes to a plugin panel first, except Enter that runs a typed command.
  bool commandEnter = key == KEY_ENTER && !trim(command_).empty();
  if (pluginActive() && !commandEnter) {
    PluginPanel* p = sides_[static_cast<size_t>(active_)].plugin.get();
    // ProcessKey may ask for the cursor or the items, so the snapshot is renewed first.
    publish();
    if (p->processKey(key)) {
      // The key may have closed the panel or put another in its place; p is then only compared and
      // must not be used.
      if (sides_[static_cast<size_t>(active_)].plugin.get() == p) p->refreshInfo();
      refresh();
      publish();
      return true;
    }
  }
  // The narrow redraws further down leave the key bar out, so a new row is drawn here.
  if (rowChanged) drawKeyBar();
  handleKey(key);
  // The command may have closed the window, and nothing may be drawn or published after that.
  if (quitting_) return true;
  // Moving the cursor changes the active panel only; typed text changes the command line only,
  // drawn once the keys that came in together are done (a paste is thousands of keys);
  // everything else repaints the lot.
  static const int kPanelOnly[] = {KEY_UP,
                                   KEY_DOWN,
                                   KEY_PGUP,
                                   KEY_PGDN,
                                   KEY_HOME,
                                   KEY_END,
                                   KEY_LEFT,
                                   KEY_RIGHT,
                                   KEY_INS,
                                   KEY_SHIFT | KEY_UP,
                                   KEY_SHIFT | KEY_DOWN,
                                   KEY_NUMPAD_ADD,
                                   KEY_NUMPAD_SUBTRACT,
                                   KEY_MULTIPLY};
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
  // One row less than the panel shows, so the item at the edge stays in view after a page: 20 rows
  // move by 19. A tiny panel still moves by 1.
  int page = std::max(1, PanelGeometry::of(r).itemRows - 1);

  if (int mode = sortKeyMode(key)) {
    setSort(mode);
    return true;
  }
  switch (key) {
    case KEY_F10: quit(); return true;
    case KEY_TAB: {
      bool otherVisible = active_ == 0 ? l.rightVisible : l.leftVisible;
      // A hidden panel cannot become active this way.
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
      // Moving on after the toggle lets repeated presses mark a run of items.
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
      // Clamped before and after the step, because the stored shrink may exceed what this screen
      // allows. With a cap of 19, a stored 30 becomes 19, then 20, then 19 again.
      layoutOptions_.shrink =
          std::min(layoutOptions_.shrink, maxShrink(screenSize(), layoutOptions_.keyBar)) + 1;
      layoutOptions_.shrink =
          std::min(layoutOptions_.shrink, maxShrink(screenSize(), layoutOptions_.keyBar));
      onDraw();
      return true;
    case KEY_CTRL | KEY_DOWN:
      // Clamped before the step, so the first press already shows: a stored 30 with a cap of 19
      // goes to 18, not to an invisible 29.
      layoutOptions_.shrink = std::max(
          0, std::min(layoutOptions_.shrink, maxShrink(screenSize(), layoutOptions_.keyBar)) - 1);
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
      // A reference, so the toggle below changes the option of the side the key belongs to.
      bool& hidden =
          key == (KEY_CTRL | KEY_F1) ? layoutOptions_.leftHidden : layoutOptions_.rightHidden;
      hidden = !hidden;
      int which = key == (KEY_CTRL | KEY_F1) ? 0 : 1;
      // Hiding the active panel makes the other one active, unless that is hidden too; then the
      // active side stays as it is.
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
      // While a command is typed the key deletes no files, but it still counts as handled.
      if (command_.empty()) deleteItems();
      return true;
    case KEY_CTRL | KEY_PGUP:
      // For a plugin panel the level above is the file panel beneath it.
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
      // Unlike Enter, this key opens folders only and never shows a file.
      if (!side.plugin && p.count() > 0 && p.isFolder(p.cursor())) enter();
      return true;
    case KEY_CTRL | '\\': changeFolder(active_, "/"); return true;
    case KEY_CTRL | KEY_ENTER:
      if (p.count() > 0 && p.isSelectable(p.cursor())) {
        // Puts one blank between the typed text and the name: "cat" becomes "cat " first, while
        // text that ends in a blank is left alone. The blank after the name lets the next one
        // follow.
        if (!command_.empty() && command_.back() != ' ') command_ += ' ';
        command_ += shellQuote(p.itemName(p.cursor())) + " ";
      }
      return true;
    default: return handleCommandLineKey(key);
  }
}

void PanelsWindow::quickJump(char32_t letter) {
  Panel& p = panel(active_);
  // Only the letters A to Z are matched without regard to case; other characters must be equal.
  auto fold = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  // Starts after the cursor and wraps round, so the same letter pressed again finds the next
  // match: with 5 items and the cursor on 3 the order is 4, 0, 1, 2, 3. On an empty panel the loop
  // does not run, which also avoids a division by zero.
  for (int step = 1; step <= p.count(); ++step) {
    int i = (p.cursor() + step) % p.count();
    std::u32string name = fromUtf8(p.itemName(i));
    if (!name.empty() && fold(name[0]) == fold(letter)) {
      p.setCursor(i);
      return;
    }
  }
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
    showError(msg(Msg::ErrorTitle), {msg(Msg::CannotOpenFolder), f.itemName(f.cursor()), e.what()});
  }
}

void PanelsWindow::changeFolder(int side, const std::string& folder) {
  Side& s = sides_[static_cast<size_t>(side)];
  try {
    // A folder that cannot be read throws before anything changed.
    s.files->changeFolder(normalize(folder));
    // Reached only when the folder was read, so after a failure the plugin panel stays where it
    // is.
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
    // The module is compared as well as the handle, since two plugins may happen to use the same
    // handle value.
    if (o.plugin && &o.plugin->module() == &p->module() && o.plugin->handle() == p->handle())
      o.plugin->reread();
  } else {
    s.files->reread();
  }
}

void PanelsWindow::showHelp() {
  Side& s = sides_[static_cast<size_t>(active_)];
  if (s.plugin) {
    // A plugin panel opens its own plugin's help instead of the host's.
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
  MessageBoxSetup box;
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
  // A hidden key bar has row -1, which matches no row of the screen.
  if (m.y == l.keyBarRow) {
    // A click that yields a key goes through onKey like a typed one, so a plugin panel gets its
    // chance first. Otherwise only the bar is drawn again.
    int key = keyBar_.onMouse(m, 0, l.keyBarRow, s.width);
    if (key)
      onKey(key);
    else
      drawKeyBar();
    return true;
  }
  for (int side = 0; side < 2; ++side) {
    Rect r = side == 0 ? l.left : l.right;
    bool visible = side == 0 ? l.leftVisible : l.rightVisible;
    // A hidden panel keeps its rectangle, so visibility has to be tested as well.
    if (!visible || !r.contains(m.x, m.y)) continue;
    Panel& p = panel(side);
    PanelGeometry g = PanelGeometry::of(r);
    switch (m.action) {
      case MouseInput::Action::WheelUp:
      case MouseInput::Action::WheelDown: {
        int delta = m.action == MouseInput::Action::WheelUp ? -1 : 1;
        // The wheel scrolls the list and stops with the last page full: 50 items in 20 rows allow
        // a top from 0 to 30.
        p.setTop(std::max(0, std::min(p.top() + delta, std::max(0, p.count() - g.itemRows))));
        // The cursor is pulled along to stay in view: with the top at 10 and 20 rows it is kept
        // between 10 and 29.
        p.setCursor(std::max(p.top(), std::min(p.cursor(), p.top() + g.itemRows - 1)));
        break;
      }
      case MouseInput::Action::Press:
      case MouseInput::Action::DoubleClick: {
        // A press anywhere in the panel makes it active, also where no item lies.
        active_ = side;
        int index = p.itemAtRow(g, m.y);
        if (index >= 0) {
          p.setCursor(index);
          // Only the press toggles the mark; a double click of this button moves the cursor and
          // leaves the mark alone.
          if (m.button == 2 && m.action == MouseInput::Action::Press)
            p.setSelected(index, !p.isSelected(index));
          if (m.action == MouseInput::Action::DoubleClick && m.button == 0) {
            refresh();
            publish();
            // A double click opens the item, never the typed command.
            std::string typed;
            // onKey runs the command line on Enter when text is typed there, so the text is set
            // aside first.
            typed.swap(command_);
            onKey(KEY_ENTER);
            // The text comes back unless handling the key has put something new on the command
            // line.
            if (command_.empty()) command_.swap(typed);
            drawCommandLine();
            return true;
          }
        }
        break;
      }
      default: return true;
    }
    refresh();
    publish();
    return true;
  }
  return true;
}

}  // namespace lv
