// Focus.cpp: moving the focus, pressing buttons, hot keys, editing a line and closing.
#include "ui/dialog/DialogState.h"

#include <chrono>
#include <cstring>

#include "FarKeys.h"
#include "screen/Glyphs.h"
#include "ui/Help.h"
#include "ui/HotKey.h"
#include "ui/Ui.h"

namespace lv::dialog {

namespace {

// Moves the focus, presses buttons, edits a line and closes the dialog, with the dialog procedure
// asked or told along the way. A hot key runs through hotKeyItem, activateHotKey, setFocus and
// pressButton, and may end in tryClose. d.mutex is let go before every callProc and drawItem,
// because these lock for themselves and the procedure may send messages back. What was read before
// such a call can therefore be out of date after it. The constant limits how long tryClose waits
// for other threads.
constexpr auto kCloseWait = std::chrono::seconds(2);

}  // namespace

// ---- focus, buttons, closing (owner thread) ----

void setFocus(DialogState& d, int to) {
  int from;
  {
    std::lock_guard lock(d.mutex);
    from = d.focus;
    if (to == from || to < 0 || to >= static_cast<int>(d.items.size()) ||
        !focusable(d.items[static_cast<size_t>(to)]))
      return;
  }
  if (from >= 0) {
    // The answer steers the move. Going from 2 to 3, an answer of -1 goes on to 3, 2 keeps the
    // focus where it is, and 5 sends it to item 5, or still to 3 if item 5 cannot take it.
    intptr_t r = callProc(d, DN_KILLFOCUS, from, 0);
    if (r >= 0 && r != from) {
      std::lock_guard lock(d.mutex);
      if (r < static_cast<intptr_t>(d.items.size()) && focusable(d.items[static_cast<size_t>(r)]))
        to = static_cast<int>(r);
    } else if (r == from) {
      return;
    }
  }
  {
    std::lock_guard lock(d.mutex);
    // Stored before the two redraws, so both items are painted with the new focus.
    d.focus = to;
  }
  // Hidden first, so the cursor is not left standing in the item that lost the focus.
  if (Ui* ui = Ui::instance()) ui->screen().setCursor(d.layer, 0, 0, false);
  if (from >= 0) drawItem(d, from, true);
  drawItem(d, to, true);
  callProc(d, DN_GOTFOCUS, to, 0);
}

// Moves the focus off an item that can no longer have it.
void fixFocus(DialogState& d) {
  int next = -1;
  {
    std::lock_guard lock(d.mutex);
    int n = static_cast<int>(d.items.size());
    if (d.focus >= 0 && d.focus < n && focusable(d.items[static_cast<size_t>(d.focus)])) return;
    // Searches forward with wrap-around: with 5 items and focus 4 it tries 0, 1, 2, 3, 4. With no
    // items the loop does not run, so there is no division by zero.
    for (int k = 1; k <= n; ++k) {
      int j = ((d.focus < 0 ? 0 : d.focus) + k) % n;
      if (focusable(d.items[static_cast<size_t>(j)])) {
        next = j;
        break;
      }
    }
    if (next < 0) d.focus = -1;
  }
  if (next >= 0) {
    if (d.isOwner()) {
      setFocus(d, next);
    } else {
      // Another thread must not run the focus notifications, so it just stores the new focus and
      // repaints both items, without DN_KILLFOCUS or DN_GOTFOCUS.
      int old;
      {
        std::lock_guard lock(d.mutex);
        old = d.focus;
        d.focus = next;
      }
      if (old >= 0) drawItem(d, old, true);
      drawItem(d, next, true);
    }
  }
}

void moveFocus(DialogState& d, int step) {
  int target = -1;
  {
    std::lock_guard lock(d.mutex);
    int n = static_cast<int>(d.items.size());
    if (n == 0) return;
    // With no focus, the start is chosen so that the first item tried is 0 going forward and the
    // last one going back.
    int start = d.focus < 0 ? (step > 0 ? n - 1 : 0) : d.focus;
    for (int k = 1; k <= n; ++k) {
      // In C++ the remainder of a negative number is negative, hence the second step: from 0 back
      // by 1 with 5 items, -1 becomes 4.
      int j = ((start + step * k) % n + n) % n;
      if (focusable(d.items[static_cast<size_t>(j)])) {
        target = j;
        break;
      }
    }
  }
  if (target >= 0) setFocus(d, target);
}

void pressButton(DialogState& d, int i) {
  uint32_t flags;
  int type;
  {
    std::lock_guard lock(d.mutex);
    if (i < 0 || i >= static_cast<int>(d.items.size())) return;
    flags = d.items[static_cast<size_t>(i)].item.Flags;
    type = d.items[static_cast<size_t>(i)].item.ItemType;
    if (flags & DIF_DISABLE) return;
    if (type == DI_CHECKBOX) {
      int32_t& sel = d.items[static_cast<size_t>(i)].item.Param.Selected;
      // Switched before the procedure is called, so it already finds the new state in the item.
      sel = sel ? 0 : 1;
    }
  }
  if (type == DI_CHECKBOX) {
    drawItem(d, i, true);
    int32_t now;
    {
      std::lock_guard lock(d.mutex);
      // Read again because the lock was free during the redraw and another thread may have changed
      // the item.
      now = d.items[static_cast<size_t>(i)].item.Param.Selected;
    }
    callProc(d, DN_BTNCLICK, i, now);
    return;
  }
  if (type != DI_BUTTON) return;
  intptr_t r = callProc(d, DN_BTNCLICK, i, 0);
  // An answer of 0 lets the button close the dialog, with its index as the result code. Any other
  // answer, or DIF_BTNNOCLOSE, keeps it open.
  if (r == 0 && !(flags & DIF_BTNNOCLOSE)) tryClose(d, i);
}

void showHelp(DialogState& d) {
  // A local copy, so the pointer passed as p2 stays valid for the whole call.
  std::string topic = d.options.helpTopic;
  intptr_t r = callProc(d, DN_HELP, 0, reinterpret_cast<intptr_t>(topic.c_str()));
  // 0 means no help; any other answer is read as a pointer to a zero-terminated topic.
  if (r == 0) return;
  std::string chosen = reinterpret_cast<const char*>(r);
  showPluginHelp(d.options.pluginNumber, chosen);
}

int hotKeyItem(DialogState& d, int key) {
  std::lock_guard lock(d.mutex);
  // editKey takes plain characters as text, so matchesHotKey is told whether the focus is on an
  // edit line.
  bool focusOnEdit = d.focus >= 0 && d.items[static_cast<size_t>(d.focus)].item.ItemType == DI_EDIT;
  for (int i = 0; i < static_cast<int>(d.items.size()); ++i) {
    const TFarDialogItem& it = d.items[static_cast<size_t>(i)].item;
    if (isBox(it.ItemType) || (it.Flags & (DIF_DISABLE | DIF_HIDDEN | DIF_SHOWAMPERSAND))) continue;
    HotLabel l = parseHotLabel(std::string(it.Data, strnlen(it.Data, sizeof it.Data)));
    // When two items share a hot key, the one with the lower index wins.
    if (matchesHotKey(key, l.hot, !focusOnEdit)) return i;
  }
  return -1;
}

void activateHotKey(DialogState& d, int i, int key) {
  // The procedure can veto the hot key by answering 0, before focus or state change.
  if (callProc(d, DN_HOTKEY, i, key) == 0) return;
  int type, target = i;
  {
    std::lock_guard lock(d.mutex);
    type = d.items[static_cast<size_t>(i)].item.ItemType;
    if (type == DI_TEXT || type == DI_VTEXT) {  // a label gives the focus to the next item
      target = -1;
      for (int j = i + 1; j < static_cast<int>(d.items.size()); ++j)
        if (focusable(d.items[static_cast<size_t>(j)])) {
          target = j;
          break;
        }
    }
  }
  // A label with no focusable item after it does nothing.
  if (target < 0) return;
  setFocus(d, target);
  if (type == DI_BUTTON || type == DI_CHECKBOX) pressButton(d, target);
}

bool editKey(DialogState& d, int key) {
  bool changed = false, handled = true;
  int i;
  {
    std::lock_guard lock(d.mutex);
    i = d.focus;
    // False tells the caller that the key was not used here.
    if (i < 0 || d.items[static_cast<size_t>(i)].item.ItemType != DI_EDIT) return false;
    ItemState& st = d.items[static_cast<size_t>(i)];
    bool readOnly = st.item.Flags & DIF_READONLY;
    std::u32string t = fromUtf8(itemText(st));
    int& cur = st.editCursor;
    // The text may have become shorter since the last key, so the cursor is brought back into
    // range first. cur is a reference, so moves are kept in the item.
    cur = std::clamp(cur, 0, static_cast<int>(t.size()));
    switch (key) {
      case KEY_LEFT: cur = std::max(0, cur - 1); break;
      case KEY_RIGHT: cur = std::min(static_cast<int>(t.size()), cur + 1); break;
      case KEY_HOME: cur = 0; break;
      case KEY_END: cur = static_cast<int>(t.size()); break;
      case KEY_BS:
        // The key still counts as handled when there is nothing to delete or the line is
        // read-only.
        if (readOnly || cur == 0) break;
        t.erase(static_cast<size_t>(cur - 1), 1);
        --cur;
        changed = true;
        break;
      case KEY_DEL:
        if (readOnly || cur >= static_cast<int>(t.size())) break;
        t.erase(static_cast<size_t>(cur), 1);
        changed = true;
        break;
      default:
        if (!readOnly && key >= 0x20 && key < KEY_NONE && (key & KEY_MODIFIER_MASK) == 0 &&
            key < EXTENDED_KEY_BASE) {
          std::u32string next = t;
          next.insert(static_cast<size_t>(cur), 1, static_cast<char32_t>(key));
          // Strictly less than the array size leaves one byte for the closing zero. The limit is
          // in UTF-8 bytes, so a two-byte character needs two free. A character that does not fit
          // is dropped, yet counts as handled.
          if (toUtf8(next).size() < sizeof st.item.Data) {
            t = std::move(next);
            ++cur;
            changed = true;
          }
        } else {
          handled = false;
        }
    }
    if (changed) {
      std::string u = toUtf8(t);
      // Clearing the whole array ends the text with a zero and removes the rest of a longer old
      // one.
      std::memset(st.item.Data, 0, sizeof st.item.Data);
      std::memcpy(st.item.Data, u.data(), u.size());
    }
  }
  if (handled) drawItem(d, i, false);
  // Sent for changes of the text alone, not for cursor moves.
  if (changed) callProc(d, DN_EDITCHANGE, i, 0);
  return handled;
}

void tryClose(DialogState& d, int code) {
  {
    std::unique_lock lock(d.mutex);
    // A button pressed from within the DN_CLOSE handler ends here, so closing does not nest.
    if (d.closed || d.closing) return;
    // Set before the wait, so that Entry admits no new calls from other threads and inFlight can
    // only fall. When the time runs out the close goes on regardless, so a stuck thread delays it
    // but does not block it.
    d.closing = true;
    // Calls of other threads finish first (their nested calls are turned away meanwhile), so
    // the procedure sees no message after it accepted the close.
    d.idleCv.wait_for(lock, kCloseWait, [&] { return d.inFlight == 0; });
  }
  intptr_t r = callProc(d, DN_CLOSE, code, 0);
  Window* w = nullptr;
  {
    std::lock_guard lock(d.mutex);
    // If the procedure answered 0, the dialog carries on and other threads are admitted again.
    d.closing = false;
    if (r != 0) {
      d.closed = true;
      w = d.window;
    }
  }
  // Called after d.mutex is released, because Window::close takes the Ui's loop mutex.
  if (w) w->close(code);
}

}  // namespace lv::dialog
