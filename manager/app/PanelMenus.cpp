// PanelMenus.cpp: the sort, plugins and disk menus of the panels window, and opening plugin panels.
#include "app/PanelsWindow.h"

#include <strings.h>

#include <algorithm>

#include "FarKeys.h"
#include "app/Locations.h"
#include "ui/HostMessages.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/Services.h"
#include "ui/Ui.h"

namespace lv {
namespace {

// Runs the sort, plugins and disk menus, and puts plugin panels on a side or takes them off. Each
// menu fills a list of items and a second list with what each item stands for, so the index that
// runMenu returns finds its action. The plugins and disk menus both call the module's OpenPlugin
// and pass a valid handle to openPluginPanel, which closes the side's former plugin panel through
// closePluginPanel. The file panel of a side stays in place beneath a plugin panel.
struct SortChoice {
  Msg text;
  int mode;
};
constexpr SortChoice kSortChoices[] = {
    {Msg::SortName, SM_NAME}, {Msg::SortExtension, SM_EXT},     {Msg::SortTime, SM_MTIME},
    {Msg::SortSize, SM_SIZE}, {Msg::SortUnsorted, SM_UNSORTED}, {Msg::SortDescription, SM_DESCR}};

// The sort menu's name of a mode, without its hot-key marker.
std::string sortName(int mode) {
  for (const SortChoice& c : kSortChoices) {
    if (c.mode != mode) continue;
    std::string name = msg(c.text);
    name.erase(std::remove(name.begin(), name.end(), '&'), name.end());
    return name;
  }
  return {};
}

}  // namespace

void PanelsWindow::setSort(int mode) {
  Side& s = sides_[static_cast<size_t>(active_)];
  if (s.plugin && !s.plugin->sortsBy(mode)) {
    showError(msg(Msg::SortTitle), {msgf(Msg::SortNotOffered, {sortName(mode)})});
    return;
  }
  if (s.plugin) {
    // Choosing the mode already in force turns its direction round; another mode starts
    // unreversed.
    bool rev = s.plugin->sortMode() == mode ? !s.plugin->sortReversed() : false;
    s.plugin->setSort(mode, rev);
  } else {
    bool rev = s.files->sortMode() == mode ? !s.files->sortReversed() : false;
    s.files->setSort(mode, rev);
  }
}

void PanelsWindow::showSortMenu() {
  Side& s = sides_[static_cast<size_t>(active_)];
  int current = s.plugin ? s.plugin->sortMode() : s.files->sortMode();
  bool reversed = s.plugin ? s.plugin->sortReversed() : s.files->sortReversed();
  std::vector<MenuItem> items;
  std::vector<int> modes;
  for (const SortChoice& c : kSortChoices) {
    // Sorting by description is offered on plugin panels only.
    if (c.mode == SM_DESCR && !s.plugin) continue;
    if (s.plugin && !s.plugin->sortsBy(c.mode)) continue;
    MenuItem m;
    m.text = msg(c.text);
    if (c.mode == current) {
      m.selected = m.checked = true;
      m.text += reversed ? "  " + msg(Msg::SortReversed) : "";
    }
    items.push_back(m);
    // Skipped choices make the menu index differ from the table index, so the mode of each shown
    // line is recorded beside it.
    modes.push_back(c.mode);
  }
  MenuSetup setup;
  setup.title = msg(Msg::SortTitle);
  setup.bottom = msg(Msg::SortBottom);
  int choice = runMenu(setup, items);
  if (choice >= 0 && choice < static_cast<int>(modes.size()))
    setSort(modes[static_cast<size_t>(choice)]);
}

// ---- plugin panels ----------------------------------------------------------------------------

void PanelsWindow::openPluginPanel(int side, PluginModule& module, HANDLE32 handle) {
  Side& s = sides_[static_cast<size_t>(side)];
  // The new panel takes over the sort mode the side has now, which must be read before the old
  // panel goes.
  int sort = s.plugin ? s.plugin->sortMode() : s.files->sortMode();
  auto panel = std::make_unique<PluginPanel>(module, handle, sort);
  // The list is read while the old panel is still in place, so the new one is complete when it
  // takes over.
  panel->reread();
  closePluginPanel(side);
  s.plugin = std::move(panel);
  active_ = side;
  // A panel that has just been opened has to be seen, so both its own side and the panels as a
  // whole are unhidden.
  if (side == 0)
    layoutOptions_.leftHidden = false;
  else
    layoutOptions_.rightHidden = false;
  layoutOptions_.panelsHidden = false;
  onDraw();
}

void PanelsWindow::closePluginPanel(int side) {
  Side& s = sides_[static_cast<size_t>(side)];
  if (!s.plugin) return;
  // The panel leaves its side and the snapshot before it is closed. If the plugin calls control
  // while closing, its handle is no longer found there, and the side already counts as a file
  // panel.
  std::unique_ptr<PluginPanel> p = std::move(s.plugin);
  publish();
  p->close();
}

void PanelsWindow::showPluginsMenu(int openFrom) {
  struct Entry {
    PluginModule* module;
    int index;
  };
  std::vector<Entry> entries;
  std::vector<MenuItem> items;
  for (size_t i = 0; i < host_.size(); ++i) {
    PluginModule& m = host_.at(i);
    if (!m.exports().OpenPlugin) continue;
    PluginInfoCopy info = m.queryInfo();
    // Each place the menu opens from has its own flag: the panels need the absence of
    // PF_DISABLEPANELS, the viewer and the editor need their flag set.
    if (openFrom == OPEN_PLUGINSMENU && (info.flags & PF_DISABLEPANELS)) continue;
    if (openFrom == OPEN_VIEWER && !(info.flags & PF_VIEWER)) continue;
    if (openFrom == OPEN_EDITOR && !(info.flags & PF_EDITOR)) continue;
    for (size_t k = 0; k < info.pluginsMenu.size(); ++k) {
      MenuItem item;
      // A plugin that gives an empty text is listed by its module name, so no line is blank.
      item.text = info.pluginsMenu[k].empty() ? m.name() : info.pluginsMenu[k];
      items.push_back(item);
      entries.push_back({&m, static_cast<int>(k)});
    }
  }
  if (items.empty()) {
    showError(msg(Msg::PluginsTitle), {msg(Msg::NoPluginMenuItem)});
    return;
  }
  MenuSetup setup;
  setup.title = msg(Msg::PluginsTitle);
  setup.autoHighlight = true;
  int choice = runMenu(setup, items);
  if (choice < 0 || choice >= static_cast<int>(entries.size()) || quitting_) return;
  Entry e = entries[static_cast<size_t>(choice)];
  // Taken before the call, so the panel opens on the side that was active then, even if active_
  // changes while the plugin runs.
  int side = active_;
  HANDLE32 h = e.module->exports().OpenPlugin(openFrom, e.index);
  // The invalid handle means that the plugin did its work without opening a panel.
  if (h != INVALID_HANDLE_VALUE32 && !quitting_) openPluginPanel(side, *e.module, h);
}

void PanelsWindow::showDiskMenu(int side) {
  // An entry holds a folder or a module; the separator has neither, so choosing it would do
  // nothing.
  struct Entry {
    std::string folder;
    PluginModule* module = nullptr;
    int index = 0;
  };
  std::vector<Entry> entries;
  std::vector<MenuItem> items;
  std::vector<Location> places = diskLocations();
  int hot = 1;
  for (const Location& loc : places) {
    MenuItem m;
    // The digits 1 to 9 are hot keys, and later lines get a blank instead. The count runs on into
    // the plugins: after home, root and two mounts the first plugin item has 5.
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
      // The separator is added just before the first plugin item, so a menu without plugin items
      // has none.
      if (!separated) {
        MenuItem sep;
        sep.separator = true;
        items.push_back(sep);
        // Keeps entries in step with items, or each plugin line would open its neighbour.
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
  MenuSetup setup;
  setup.title = msg(side == 0 ? Msg::DiskMenuLeft : Msg::DiskMenuRight);
  Layout l = layout();
  Rect r = side == 0 ? l.left : l.right;
  // Starts 16 columns left of the panel's middle, but not off the screen: at 80 columns, 4 for the
  // left panel and 44 for the right.
  setup.x = std::max(0, r.x + r.w / 2 - 16);
  int choice = runMenu(setup, items);
  if (choice < 0 || choice >= static_cast<int>(entries.size()) || quitting_) return;
  const Entry& e = entries[static_cast<size_t>(choice)];
  if (e.module) {
    HANDLE32 h = e.module->exports().OpenPlugin(OPEN_DISKMENU, e.index);
    if (h != INVALID_HANDLE_VALUE32 && !quitting_) openPluginPanel(side, *e.module, h);
  } else if (!e.folder.empty()) {
    changeFolder(side, e.folder);
    // The side becomes active even when the folder could not be read, since changeFolder reports
    // that error itself.
    active_ = side;
  }
}

}  // namespace lv
