// Menu.cpp: the menu window: layout, hot keys, scrolling, keys and mouse.
#include "ui/Menu.h"

#include <algorithm>

#include "FarColor.h"
#include "FarKeys.h"
#include "Plugin.h"
#include "screen/Glyphs.h"
#include "ui/Help.h"
#include "ui/HotKey.h"
#include "ui/Palette.h"
#include "ui/Ui.h"

namespace lv {
namespace {

// Shows a modal vertical menu and reports which item was chosen. runMenu lays the window out and
// runs it; keys and mouse events move cursor_ through step(), and close() ends the run with an
// item index or -1. cursor_, top_ and visible_ tie the parts together: move() changes the cursor,
// scrollToCursor() adjusts top_ so that the cursor stays among the visible rows, and onDraw()
// paints from top_.
class MenuWindow : public Window {
 public:
  MenuWindow(const MenuSetup& setup, const std::vector<MenuItem>& items)
      : Window(WTYPE_VMENU, Placement::Fixed), setup_(setup), items_(items) {
    setShadow(true);
    for (const MenuItem& it : items_)
      labels_.push_back(parseHotLabel(it.text, setup_.showAmpersand));
    if (setup_.autoHighlight || setup_.reverseAutoHighlight) assignHotKeys();
    // With several selected items the last choosable one wins. If none is, the cursor goes to the
    // first choosable item, or stays at -1 when there is no such item.
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].selected && choosable(static_cast<int>(i))) cursor_ = static_cast<int>(i);
    if (cursor_ < 0) cursor_ = step(-1, 1);
  }

  // Index into setup_.breakKeys of the key that ended the menu; runMenu reads it after the window
  // has closed.
  int breakCode = -1;

  void layout(Size screen) {
    int w = std::max(textWidth(setup_.title), textWidth(setup_.bottom)) + 4;
    for (const HotLabel& l : labels_) {
      int lw = 0;
      for (char32_t c : l.text) lw += charWidth(c);
      // Six columns around the label: two for the frame, one for the check mark, one blank before
      // the text and two after it.
      w = std::max(w, lw + 6);
    }
    w = std::min(w, std::max(screen.width - 4, 6));
    int visible = static_cast<int>(items_.size());
    if (setup_.maxHeight > 0) visible = std::min(visible, setup_.maxHeight);
    // Two rows go to the frame and two more are left free: 40 items on a 25-row screen show 21 in
    // a box 23 high. An empty list still gets one row.
    visible = std::max(1, std::min(visible, screen.height - 4));
    int h = visible + 2;
    // A menu asked for at a position still stays whole on the screen.
    int x =
        setup_.x >= 0 ? std::max(0, std::min(setup_.x, screen.width - w)) : (screen.width - w) / 2;
    int y = setup_.y >= 0 ? std::max(0, std::min(setup_.y, screen.height - h))
                          : (screen.height - h) / 2;
    visible_ = visible;
    setRect(Rect{x, y, w, h});
    // Must follow the update of visible_, since the scroll position is worked out from it.
    scrollToCursor();
  }

  void onOpen() override { layout(screenSize()); }

  void onResize(Size screen) override {
    layout(screen);
    redraw();
  }

  void onDraw() override {
    Rect r = rect();
    uint8_t box = paletteColor(COL_MENUBOX);
    fill(r, U' ', paletteColor(COL_MENUTEXT));
    frame(r, true, box, setup_.title, paletteColor(COL_MENUTITLE));
    if (!setup_.bottom.empty() && r.w > 4) {
      std::string b = " " + cutToWidth(setup_.bottom, r.w - 4) + " ";
      text(r.x + (r.w - textWidth(b)) / 2, r.bottom(), b, paletteColor(COL_MENUTITLE));
    }
    for (int row = 0; row < visible_; ++row) {
      int i = top_ + row;
      if (i >= static_cast<int>(items_.size())) break;
      drawItem(i, r.y + 1 + row);
    }
    if (top_ > 0) text(r.right(), r.y + 1, "▲", box);
    if (top_ + visible_ < static_cast<int>(items_.size()))
      text(r.right(), r.bottom() - 1, "▼", box);
  }

  bool onKey(int key) override {
    int n = static_cast<int>(items_.size());
    // Break keys are looked at first, so a caller can claim even Enter, Esc or an arrow key. The
    // menu then closes with the item under the cursor, which can be -1.
    for (size_t b = 0; b < setup_.breakKeys.size(); ++b)
      if (setup_.breakKeys[b] == key) {
        breakCode = static_cast<int>(b);
        close(cursor_);
        return true;
      }
    switch (key) {
      case KEY_ESC:
      case KEY_F10: close(-1); return true;
      case KEY_F1:
        if (!setup_.helpTopic.empty()) showPluginHelp(setup_.pluginNumber, setup_.helpTopic);
        return true;
      case KEY_UP: move(step(cursor_, -1, setup_.wrap)); return true;
      case KEY_DOWN: move(step(cursor_, 1, setup_.wrap)); return true;
      case KEY_HOME: move(step(-1, 1)); return true;
      case KEY_END: move(step(n, -1)); return true;
      case KEY_PGUP: move(page(-1)); return true;
      case KEY_PGDN: move(page(1)); return true;
      case KEY_ENTER:
      case KEY_SPACE:
        if (cursor_ >= 0 && choosable(cursor_)) close(cursor_);
        return true;
      default: break;
    }
    // Reached only by keys the switch did not take, so an accelKey equal to Space or F10 has no
    // effect. The first matching item in list order wins.
    for (int i = 0; i < n; ++i) {
      if (!choosable(i)) continue;
      if ((items_[static_cast<size_t>(i)].accelKey &&
           items_[static_cast<size_t>(i)].accelKey == key) ||
          matchesHotKey(key, labels_[static_cast<size_t>(i)].hot, true)) {
        move(i);
        close(i);
        return true;
      }
    }
    return false;
  }

  bool onMouse(const MouseInput& m) override {
    Rect r = rect();
    if (m.action == MouseInput::Action::WheelUp) {
      move(step(cursor_, -1));
      return true;
    }
    if (m.action == MouseInput::Action::WheelDown) {
      move(step(cursor_, 1));
      return true;
    }
    if (m.action != MouseInput::Action::Press && m.action != MouseInput::Action::DoubleClick)
      return false;
    // A press outside cancels the menu, while one on the frame, a separator or a disabled item is
    // swallowed and leaves it open.
    if (!r.contains(m.x, m.y)) {
      close(-1);
      return true;
    }
    // The first item row is r.y + 1: with top_ 5 and r.y 3, a press at row 6 hits item 7.
    int i = top_ + (m.y - r.y - 1);
    if (m.y > r.y && m.y < r.bottom() && i < static_cast<int>(items_.size()) && choosable(i)) {
      move(i);
      close(i);
    }
    return true;
  }

 private:
  bool choosable(int i) const {
    if (i < 0 || i >= static_cast<int>(items_.size())) return false;
    const MenuItem& it = items_[static_cast<size_t>(i)];
    return !it.separator && !it.disabled;
  }
  // The next item that can take the cursor from `from` in direction `dir`; `from` if none.
  int step(int from, int dir, bool wrap = false) const {
    int n = static_cast<int>(items_.size());
    for (int k = 1; k <= n; ++k) {
      int i = from + dir * k;
      // % keeps the sign in C++, hence the second step: from 0 going up among 5 items, -1 becomes
      // 4.
      if (wrap) i = ((i % n) + n) % n;
      if (i < 0 || i >= n) break;
      if (choosable(i)) return i;
    }
    return from;
  }
  // Takes up to visible_ - 1 steps over choosable items, so separators and disabled items are not
  // counted. It stops early when step() finds nothing further.
  int page(int dir) const {
    int target = cursor_;
    for (int k = 0; k < visible_ - 1; ++k) {
      int next = step(target, dir);
      if (next == target) break;
      target = next;
    }
    return target;
  }
  void move(int i) {
    // Drops the -1 that step() hands back when nothing can be chosen.
    if (i < 0 || i >= static_cast<int>(items_.size())) return;
    cursor_ = i;
    scrollToCursor();
    redraw();
  }
  void scrollToCursor() {
    if (cursor_ < top_) top_ = std::max(cursor_, 0);
    if (cursor_ >= top_ + visible_) top_ = cursor_ - visible_ + 1;
    // Pulls the list down when the window has grown: 20 items with top_ 12 and 15 visible rows
    // give top_ 5, leaving no empty rows. The outer max keeps top_ at 0 for an empty list.
    top_ = std::max(0, std::min(top_, static_cast<int>(items_.size()) - visible_));
  }
  void drawItem(int i, int y) {
    Rect r = rect();
    const MenuItem& it = items_[static_cast<size_t>(i)];
    if (it.separator) {
      uint8_t box = paletteColor(COL_MENUBOX);
      fill(Rect{r.x + 1, y, r.w - 2, 1}, U'─', box);
      text(r.x, y, "╟", box);
      text(r.right(), y, "╢", box);
      return;
    }
    bool cur = i == cursor_;
    uint8_t a = paletteColor(it.disabled ? COL_MENUDISABLEDTEXT
                             : cur       ? COL_MENUSELECTEDTEXT
                                         : COL_MENUTEXT);
    uint8_t h = it.disabled ? a : paletteColor(cur ? COL_MENUSELECTEDHIGHLIGHT : COL_MENUHIGHLIGHT);
    fill(Rect{r.x + 1, y, r.w - 2, 1}, U' ', a);
    if (it.checked) text(r.x + 1, y, "√", a);
    const HotLabel& l = labels_[static_cast<size_t>(i)];
    int x = r.x + 3, limit = r.right() - 1;
    for (size_t k = 0; k < l.text.size(); ++k) {
      char32_t c = l.text[k];
      // Stops before a wide character that would only half fit.
      if (x + charWidth(c) > limit) break;
      std::string s;
      appendUtf8(s, c);
      x += text(x, y, s, static_cast<int>(k) == l.hotIndex ? h : a);
    }
  }
  // Gives each choosable item without a hot key the first letter or digit of its text not yet
  // taken. "Copy" and "Cut" get c and u; in reverse order "Cut" is served first and takes c,
  // leaving o for "Copy". Marked keys are collected beforehand so that none is handed out twice.
  // An item whose characters are all taken gets none.
  void assignHotKeys() {
    std::vector<char32_t> used;
    for (const HotLabel& l : labels_)
      if (l.hot) used.push_back(l.hot);
    int n = static_cast<int>(labels_.size());
    for (int k = 0; k < n; ++k) {
      int i = setup_.reverseAutoHighlight ? n - 1 - k : k;
      HotLabel& l = labels_[static_cast<size_t>(i)];
      if (l.hot || !choosable(i)) continue;
      for (size_t p = 0; p < l.text.size(); ++p) {
        char32_t c = foldCase(l.text[p]);
        bool letter =
            (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || (c >= 0x430 && c <= 0x44F);
        if (!letter || std::find(used.begin(), used.end(), c) != used.end()) continue;
        l.hot = c;
        l.hotIndex = static_cast<int>(p);
        used.push_back(c);
        break;
      }
    }
  }

  MenuSetup setup_;
  std::vector<MenuItem> items_;
  // Parallel to items_: the same index serves both.
  std::vector<HotLabel> labels_;
  int cursor_ = -1;
  int top_ = 0;
  int visible_ = 1;
};

}  // namespace

int runMenu(const MenuSetup& setup, const std::vector<MenuItem>& items, int* breakCode) {
  if (breakCode) *breakCode = -1;
  std::shared_ptr<Ui> ui = Ui::acquire();
  if (!ui) return -1;
  MenuWindow w(setup, items);
  // The rectangle is set before the window runs; onOpen() then computes it again from the current
  // screen size.
  w.layout(ui->size());
  int rc = ui->run(w);
  if (breakCode) *breakCode = w.breakCode;
  return rc;
}

}  // namespace lv
