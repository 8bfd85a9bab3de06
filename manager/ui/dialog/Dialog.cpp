// Dialog.cpp: the dialog engine's entry points: the handle registry, admission of other threads'
// calls, runDialog, SendDlgMessage and DefDlgProc.
#include "ui/Dialog.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "screen/Glyphs.h"
#include "ui/TextContext.h"
#include "ui/Ui.h"
#include "ui/dialog/DialogState.h"

namespace lv {
namespace dialog {
namespace {

// gRegistryMutex guards gDialogs and gNextHandle.
std::mutex gRegistryMutex;
// The map holds shared pointers, so a thread that got one from lookup keeps the state alive after
// runDialog erases the entry.
std::unordered_map<HANDLE32, std::shared_ptr<DialogState>> gDialogs;
// Handles count up from here; runDialog passes over reserved values and those in use.
HANDLE32 gNextHandle = 0x00D10000u;

std::shared_ptr<DialogState> lookup(HANDLE32 h) {
  std::lock_guard lock(gRegistryMutex);
  auto it = gDialogs.find(h);
  return it == gDialogs.end() ? nullptr : it->second;
}

// Admission of a call into the dialog; counts the calls of other threads.
class Entry {
 public:
  explicit Entry(DialogState& d) : d_(d) {
    std::lock_guard lock(d_.mutex);
    // While the close is under way the owner still gets in, so the procedure can send messages to
    // its dialog from DN_CLOSE. Other threads are refused.
    if (d_.closed || (d_.closing && !d_.isOwner())) return;
    ok_ = true;
    // Calls by the owner are not counted: tryClose waits on the owner thread for inFlight to reach
    // 0, and would otherwise wait for a call further up its own stack.
    if (!d_.isOwner()) {
      counted_ = true;
      ++d_.inFlight;
    }
  }
  ~Entry() {
    if (!counted_) return;
    std::lock_guard lock(d_.mutex);
    // The last call to leave wakes tryClose.
    if (--d_.inFlight == 0) d_.idleCv.notify_all();
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  bool ok() const { return ok_; }

 private:
  DialogState& d_;
  bool ok_ = false;
  bool counted_ = false;
};

}  // namespace

// Calls the dialog procedure on this thread, with no lock held.
intptr_t callProc(DialogState& d, int32_t msg, int32_t p1, intptr_t p2) {
  {
    // Checked again although Entry did so: the close may have begun since this thread was
    // admitted. The block ends the lock before the procedure runs, since the procedure may send
    // messages that take it.
    std::lock_guard lock(d.mutex);
    if (d.closed || (d.closing && !d.isOwner())) return 0;
  }
  ScopedTextContext context(d.layer.load());
  if (!d.proc) return defaultFor(&d, msg, p1, p2);
  return d.proc(d.handle, msg, p1, p2);
}

}  // namespace dialog

using namespace dialog;

TFarDialogItem makeItem(int type, int x1, int y1, int x2, int y2, const std::string& text,
                        uint32_t flags) {
  TFarDialogItem it{};
  it.ItemType = type;
  it.X1 = x1;
  it.Y1 = y1;
  it.X2 = x2;
  it.Y2 = y2;
  it.Flags = flags;
  // copyText works on an ItemState, so a temporary one takes the text and its Data is copied back.
  ItemState st;
  copyText(st, text.data(), text.size());
  std::memcpy(it.Data, st.item.Data, sizeof it.Data);
  return it;
}

int runDialog(int x1, int y1, int x2, int y2, const TFarDialogItem* items, int count,
              FARWINDOWPROC proc, intptr_t param, const DialogOptions& options,
              std::vector<TFarDialogItem>* result) {
  std::shared_ptr<Ui> ui = Ui::acquire();
  // A null items pointer is accepted when count is 0.
  if (!ui || count < 0 || (count > 0 && !items)) return -1;
  auto d = std::make_shared<DialogState>();
  d->proc = proc;
  d->param = param;
  d->options = options;
  d->owner = std::this_thread::get_id();
  d->x1 = x1;
  d->y1 = y1;
  d->x2 = x2;
  d->y2 = y2;
  // Needs the corners set above. No lock is taken up to the registration, as no other thread can
  // know the dialog yet.
  d->rect = placeDialog(*d, ui->size());
  d->items.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ItemState& st = d->items[static_cast<size_t>(i)];
    st.item = items[i];
    // strnlen stops at the end of the array, so text that fills Data without a closing zero is not
    // read past its end.
    copyText(st, items[i].Data, strnlen(items[i].Data, sizeof items[i].Data));
    // The cursor starts after the last character, counted in characters and not in UTF-8 bytes.
    st.editCursor = static_cast<int>(fromUtf8(itemText(st)).size());
  }
  // The first item that asks for the focus and can take it wins; failing that, the first one that
  // can take it. If there is none, focus stays -1.
  for (int i = 0; i < count && d->focus < 0; ++i)
    if (items[i].Focus && focusable(d->items[static_cast<size_t>(i)])) d->focus = i;
  for (int i = 0; i < count && d->focus < 0; ++i)
    if (focusable(d->items[static_cast<size_t>(i)])) d->focus = i;
  {
    std::lock_guard lock(gRegistryMutex);
    do {
      d->handle = gNextHandle++;
    } while (d->handle == 0 || d->handle == INVALID_HANDLE_VALUE32 || d->handle == PLUGIN_HANDLE ||
             gDialogs.count(d->handle));
    // From here other threads can find the dialog, so items and focus must be complete by now.
    gDialogs[d->handle] = d;
  }
  std::unique_ptr<Window> window = makeDialogWindow(d);
  {
    std::lock_guard lock(d->mutex);
    d->window = window.get();
  }
  int rc = ui->run(*window);
  {
    std::lock_guard lock(d->mutex);
    // Set here too, for a loop that ended without tryClose. The window pointer is cleared before
    // the window itself is destroyed on return.
    d->closed = true;
    d->window = nullptr;
  }
  {
    std::lock_guard lock(gRegistryMutex);
    gDialogs.erase(d->handle);
  }
  if (result) {
    // A thread admitted earlier may still be changing items, so the copy is made under the lock.
    std::lock_guard lock(d->mutex);
    result->clear();
    for (const ItemState& st : d->items) result->push_back(st.item);
  }
  return rc;
}

intptr_t sendDialogMessage(HANDLE32 dialog, int32_t msg, int32_t param1, intptr_t param2) {
  std::shared_ptr<DialogState> d = lookup(dialog);
  if (!d) return 0;
  // Lives until the return, so the in-flight count covers the whole handling of the message.
  Entry entry(*d);
  if (!entry.ok()) return 0;
  // Codes from DM_USER up go to the procedure and requests below DN_FIRST to the engine.
  // Notifications in between cannot be sent from outside and give 0.
  if (msg >= DM_USER) return callProc(*d, msg, param1, param2);
  if (msg >= DM_FIRST && msg < DN_FIRST) return hostMessage(*d, msg, param1, param2);
  return 0;
}

intptr_t defaultDialogProc(HANDLE32 dialog, int32_t msg, int32_t param1, intptr_t param2) {
  std::shared_ptr<DialogState> d = lookup(dialog);
  // Sends the requests, and the codes after DN_DRAWDIALOGDONE other than DN_CLOSE and DN_KEY, to
  // the engine, which needs an open dialog. The rest gets a default answer that works without one.
  if (msg >= DM_FIRST && msg < DM_USER && msg != DN_CLOSE && msg != DN_KEY &&
      (msg < DN_FIRST || msg > DN_DRAWDIALOGDONE)) {
    if (!d) return 0;
    Entry entry(*d);
    if (!entry.ok()) return 0;
    return hostMessage(*d, msg, param1, param2);
  }
  return defaultFor(nullptr, msg, param1, param2);
}

int openDialogCount() {
  std::lock_guard lock(gRegistryMutex);
  return static_cast<int>(gDialogs.size());
}

}  // namespace lv
