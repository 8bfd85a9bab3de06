// Window.cpp: the window that runs a dialog: keys, mouse, resizing and idle time.
#include "ui/dialog/DialogState.h"

#include "FarKeys.h"
#include "ui/Ui.h"

namespace lv::dialog {

namespace {

// Runs the dialog for the window system. The handlers hold d_->mutex just long enough to read or
// change the state and release it before they call the procedure or draw, since both need the lock
// again.
class DialogWindow : public Window {
 public:
  // The base class is initialised before d_, so d->rect is read before d is moved from; the body
  // must use d_.
  explicit DialogWindow(std::shared_ptr<DialogState> d)
      : Window(WTYPE_DIALOG, Placement::Fixed, d->rect), d_(std::move(d)) {
    setShadow(d_->options.shadow);
    setAcceptsPluginText(true);
    setIgnoresTypeAhead(d_->options.messageBox);
  }

  void onOpen() override {
    // Set before DN_INITDIALOG, so that what the procedure draws or changes while handling it
    // already has a layer to go to.
    d_->layer = layer();
    int focus;
    {
      std::lock_guard lock(d_->mutex);
      focus = d_->focus;
    }
    callProc(*d_, DN_INITDIALOG, focus, d_->param);
  }

  void onDraw() override { drawAll(*d_); }

  bool onKey(int key) override {
    DialogState& d = *d_;
    int focus, type = -1;
    {
      std::lock_guard lock(d.mutex);
      if (d.closed) return true;
      focus = d.focus;
      // With no focused item type stays -1, and the key is treated as on any item that is not an
      // edit field.
      if (focus >= 0) type = d.items[static_cast<size_t>(focus)].item.ItemType;
    }
    if (type != DI_EDIT) {  // the procedure gets both '+' keys as KEY_ADD, both '-' as KEY_SUBTRACT
      if (key == '+' || key == KEY_NUMPAD_ADD) key = KEY_ADD;
      if (key == '-' || key == KEY_NUMPAD_SUBTRACT) key = KEY_SUBTRACT;
    } else {
      if (key == KEY_NUMPAD_ADD) key = '+';
      if (key == KEY_NUMPAD_SUBTRACT) key = '-';
    }
    // The procedure sees the key first, and any non-zero answer ends its handling. focus and type
    // below are still those from before this call.
    if (callProc(d, DN_KEY, focus, key) != 0) return true;
    // Comes before the dialog's own keys, so whatever the edit field takes does not move the focus
    // or close the dialog.
    if (type == DI_EDIT && editKey(d, key)) return true;
    switch (key) {
      case KEY_ESC:
      case KEY_F10:  // closes a dialog as it closes every other window
        tryClose(d, -1);
        return true;
      case KEY_F1: showHelp(d); return true;
      case KEY_TAB:
      case KEY_DOWN:
      case KEY_RIGHT: moveFocus(d, 1); return true;
      case KEY_SHIFT | KEY_TAB:
      case KEY_UP:
      case KEY_LEFT: moveFocus(d, -1); return true;
      case KEY_ENTER: {
        int def = -1;
        {
          std::lock_guard lock(d.mutex);
          // There is no break, so the last item marked as default wins.
          for (int i = 0; i < static_cast<int>(d.items.size()); ++i)
            if (d.items[static_cast<size_t>(i)].item.DefaultButton) def = i;
        }
        // A focused button beats the default one. With neither, the dialog closes with the focused
        // item's index as its result.
        if (type == DI_BUTTON)
          pressButton(d, focus);
        else if (def >= 0)
          pressButton(d, def);
        else
          tryClose(d, focus);
        return true;
      }
      case KEY_SPACE:
        if (type == DI_BUTTON || type == DI_CHECKBOX) pressButton(d, focus);
        // Space counts as handled on every item, so it is never looked up as a hot key.
        return true;
      default: break;
    }
    if (int i = hotKeyItem(d, key); i >= 0) {
      activateHotKey(d, i, key);
      return true;
    }
    return false;
  }

  bool onMouse(const MouseInput& m) override {
    DialogState& d = *d_;
    if (m.action != MouseInput::Action::Press && m.action != MouseInput::Action::DoubleClick)
      return false;
    int hit = -1;
    Rect r;
    {
      std::lock_guard lock(d.mutex);
      if (d.closed || !d.rect.contains(m.x, m.y)) return false;
      // The first pass skips boxes and the second takes only them, because a frame's rectangle
      // contains its contents: a click on a button inside it must find the button. Within a pass
      // the later item, painted on top, comes first.
      for (int pass = 0; pass < 2 && hit < 0; ++pass)
        for (int i = static_cast<int>(d.items.size()) - 1; i >= 0; --i) {
          const TFarDialogItem& it = d.items[static_cast<size_t>(i)].item;
          if ((it.Flags & DIF_HIDDEN) || isBox(it.ItemType) != (pass == 1)) continue;
          if (absRect(d, i).contains(m.x, m.y)) {
            hit = i;
            r = absRect(d, i);
            break;
          }
        }
    }
    // A click on an empty spot of the dialog is still used up.
    if (hit < 0) return true;
    MOUSE_EVENT_RECORD rec{};
    // The procedure gets the position relative to the item, not to the screen.
    rec.dwMousePosition.X = static_cast<int16_t>(m.x - r.x);
    rec.dwMousePosition.Y = static_cast<int16_t>(m.y - r.y);
    rec.dwButtonState = m.button == 2 ? RIGHTMOST_BUTTON_PRESSED : FROM_LEFT_1ST_BUTTON_PRESSED;
    rec.dwEventFlags = m.action == MouseInput::Action::DoubleClick ? DOUBLE_CLICK : 0;
    if (callProc(d, DN_MOUSECLICK, hit, reinterpret_cast<intptr_t>(&rec)) != 0) return true;
    int type;
    bool canFocus;
    {
      // Looked up after the call, as the procedure may have disabled or hidden the item.
      std::lock_guard lock(d.mutex);
      type = d.items[static_cast<size_t>(hit)].item.ItemType;
      canFocus = focusable(d.items[static_cast<size_t>(hit)]);
      if (type == DI_EDIT) {
        ItemState& st = d.items[static_cast<size_t>(hit)];
        // A click on column 5 of a field scrolled by 3 puts the cursor at 8; paintItem pulls it
        // back if the text is shorter.
        st.editCursor = st.editScroll + (m.x - r.x);
      }
    }
    if (canFocus) setFocus(d, hit);
    if (type == DI_BUTTON || type == DI_CHECKBOX) pressButton(d, hit);
    if (type == DI_EDIT) drawItem(d, hit, false);
    return true;
  }

  void onResize(Size screen) override {
    Rect r;
    {
      std::lock_guard lock(d_->mutex);
      // The new place is stored before the procedure hears of the new size, so DM_GETDLGRECT sent
      // from its handler already gives the new rectangle.
      d_->rect = placeDialog(*d_, screen);
      r = d_->rect;
    }
    setRect(r);
    COORD size{static_cast<int16_t>(screen.width), static_cast<int16_t>(screen.height)};
    callProc(*d_, DN_RESIZECONSOLE, 0, reinterpret_cast<intptr_t>(&size));
    drawAll(*d_);
  }

  void onIdle() override { callProc(*d_, DN_ENTERIDLE, 0, 0); }
  std::chrono::milliseconds idleInterval() const override { return std::chrono::seconds(1); }

 private:
  std::shared_ptr<DialogState> d_;
};

}  // namespace

// The window shares ownership of the state, which keeps it alive at least as long as the window.
std::unique_ptr<Window> makeDialogWindow(std::shared_ptr<DialogState> d) {
  return std::make_unique<DialogWindow>(std::move(d));
}

}  // namespace lv::dialog
