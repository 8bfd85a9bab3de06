// FileOperations.cpp: copy, move, delete, view and edit from the panels window, onto the plugins.
#include "app/PanelsWindow.h"

#include <cerrno>
#include <cstring>

#include "FarKeys.h"
#include "ui/HostMessages.h"
#include "ui/MessageBox.h"
#include "ui/Services.h"
#include "ui/Ui.h"
#include "ui/Viewer.h"

namespace lv {

// Carries out the commands that act on chosen items, starting from the active side. Copying and
// moving hand a file panel's items to the plugin on the opposite side, deleting goes to the plugin
// on the active side, and viewing or editing takes the file under the cursor of a file panel. The
// two plugin operations keep one order: refuse what the panel cannot do, collect the items, ask,
// publish a snapshot, call the plugin, then reread what may have changed.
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
  std::string subject = items.size() == 1 ? msgf(Msg::QuotedName, {items[0].FindData.cFileName})
                                          : msgCount(Msg::ItemCount, items.size());
  MessageBoxSetup box;
  box.title = what;
  box.lines = {msgf(move ? Msg::MoveTo : Msg::CopyTo, {subject}), dst.plugin->title()};
  box.buttons = {msg(move ? Msg::MoveButton : Msg::CopyButton), msg(Msg::CancelButton)};
  // Button 0 is the action itself; another result leaves everything as it was. quitting_ is tested
  // because the window may have begun to close while the box was up.
  if (messageBox(box) != 0 || quitting_) return;
  std::string folder = src.files->folder();
  // PutFiles gets no source folder among its arguments, so the panel's folder is made the
  // process's current one before the call.
  if (::chdir(folder.c_str()) != 0) {
    showError(msg(Msg::ErrorTitle), {msg(Msg::CannotMakeCurrent), folder, std::strerror(errno)});
    return;
  }
  PluginPanel* target = dst.plugin.get();
  // The plugin may ask about the panels during the call, and control answers from the snapshot, so
  // it has to be current.
  publish();
  int32_t rc = target->module().exports().PutFiles(
      target->handle(), items.data(), static_cast<int32_t>(items.size()), move ? 1 : 0, 0);
  int dstSide = 1 - active_;
  // The call may have closed or replaced the panel, so target is only compared here, not followed.
  if (rc && sides_[static_cast<size_t>(dstSide)].plugin.get() == target) {
    rereadSide(dstSide);
    src.files->selectAll(false);
  }
  // Done whatever PutFiles returned: a move that stopped half way may already have taken files out
  // of the folder.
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
                                          : msgCount(Msg::ItemCount, items.size());
  // A single selected item need not be the one under the cursor. With the cursor on item 3 and
  // only item 7 selected, the box must name item 7.
  if (items.size() == 1 && p->selectedCount() == 1)
    for (int i = 0; i < p->count(); ++i)
      if (p->isSelected(i)) subject = msgf(Msg::QuotedName, {p->itemName(i)});
  MessageBoxSetup box;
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
  // An empty panel has no item under the cursor, and folders are not shown or edited; both end
  // here without a message.
  if (f.count() == 0 || f.isFolder(f.cursor())) return;
  FileWindowOptions options;
  options.showKeyBar = layoutOptions_.keyBar;
  // The place the menu is opened from is passed on, so showPluginsMenu lists only plugins that
  // declare themselves for the editor or the viewer.
  options.onPluginsMenu = [this, edit] { showPluginsMenu(edit ? OPEN_EDITOR : OPEN_VIEWER); };
  std::string path = joinPath(f.folder(), f.itemName(f.cursor()));
  if (edit)
    runEditor(path, options);
  else
    runViewer(path, options);
  // Editing may have changed the file's size or time, or added files beside it.
  f.reread();
}

}  // namespace lv
