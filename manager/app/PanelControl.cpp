// PanelControl.cpp: the panel control service: the snapshot other threads read (with the
// settings file written when what it keeps changed), and its commands.
#include "app/PanelsWindow.h"

#include <cstring>

#include "FarKeys.h"
#include "ui/Ui.h"

namespace lv {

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
    // A file panel is published with the invalid handle, which is what the delayed commands in
    // control compare against.
    o.handle = s.plugin ? s.plugin->handle() : INVALID_HANDLE_VALUE32;
    o.current = p.cursor();
    o.top = p.top();
    o.count = p.count();
    o.selected = p.selectedCount();
    o.sortMode = s.plugin ? s.plugin->sortMode() : s.files->sortMode();
    if (s.plugin) o.items = s.plugin->items();
  }
  {
    // The snapshot is built from the live panels before the lock is taken, so other threads wait
    // only for the move. The active side changes under the same lock, so a reader cannot pair new
    // sides with an old active index.
    std::lock_guard lock(snapshotMutex_);
    snapshot_ = std::move(snap);
    snapshotActive_ = active_;
  }
  // Runs after the lock is released, so writing the file does not hold up threads that ask for
  // panel information.
  saveSettingsIfChanged();
}

int32_t PanelsWindow::control(HANDLE32 plugin, int32_t command, void* param) noexcept {
  // No exception may leave this noexcept function, so one that is thrown ends as 0, the same
  // answer as for an unknown command or panel.
  try {
    // The invalid handle means the active side. A real handle is looked for on the active side
    // first, so that side wins when both show the same panel; -1 means neither does.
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
      // Cleared before the lookup, so the fields not set below read as zero, also when the side is
      // not found.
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
        // Full information on a file panel reports 0 items, since no item array goes with it; the
        // short form still gives the real count.
        info->ItemsNumber = s.plugin || command == FCTL_GETPANELSHORTINFO ? s.count : 0;
      }
      return 1;
    }
    if (command == FCTL_REDRAWPANEL || command == FCTL_UPDATEPANEL) {
      std::optional<TPanelRedrawInfo> where;
      // Copied because the command may run later, when the caller's structure could be gone.
      if (command == FCTL_REDRAWPANEL && param)
        where = *static_cast<const TPanelRedrawInfo*>(param);
      HANDLE32 handle;
      int side;
      {
        std::lock_guard lock(snapshotMutex_);
        side = sideFor(plugin);
        if (side < 0) return 0;
        // The handle is kept so that apply can tell whether the side still shows the same panel by
        // the time it runs.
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
      // A posted command has been accepted at this point, not yet carried out.
      return 1;
    }
  } catch (...) {}
  return 0;
}

}  // namespace lv
