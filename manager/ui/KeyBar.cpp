// KeyBar.cpp: labels, modifier rows, layout and clicks of the key bar.
#include "ui/KeyBar.h"

#include <algorithm>

#include "FarColor.h"
#include "screen/Glyphs.h"
#include "ui/Palette.h"
#include "ui/Window.h"

namespace lv {

// Keeps the function-key labels for each modifier row, draws one row and turns clicks into key
// codes. A label comes from the overrides first and from labels_ otherwise. The row shown is row_,
// unless noteKey has just flashed another one for a pressed combination; draw and keyAt both ask
// shownRow, so a click yields the key of the row on display.
void KeyBar::setLabels(Row row, const Labels& labels) { labels_[row] = labels; }

void KeyBar::setOverrides(const TKeyBarTitles* t) {
  clearOverrides();
  if (!t) return;
  // The order has to follow the values of Row, as r also indexes overrides_. Null titles leave the
  // normal label in place.
  const char* const* rows[RowCount] = {t->Titles,       t->CtrlTitles,      t->AltTitles,
                                       t->ShiftTitles,  t->CtrlShiftTitles, t->AltShiftTitles,
                                       t->CtrlAltTitles};
  for (int r = 0; r < RowCount; ++r)
    for (int k = 0; k < KEYBAR_KEYS; ++k)
      if (rows[r][k])
        overrides_[static_cast<size_t>(r)][static_cast<size_t>(k)] = std::string(rows[r][k]);
}

void KeyBar::clearOverrides() {
  for (auto& row : overrides_)
    for (auto& o : row) o.reset();
}

std::string KeyBar::label(Row row, int key) const {
  if (key < 0 || key >= KEYBAR_KEYS) return "";
  const auto& o = overrides_[row][static_cast<size_t>(key)];
  // An override that is set but empty still wins and blanks the label.
  return o ? *o : labels_[row][static_cast<size_t>(key)];
}

KeyBar::Row KeyBar::shownRow() const {
  // A flash ends by its deadline passing; shownUntil_ need not be reset.
  if (shownUntil_ && std::chrono::steady_clock::now() < *shownUntil_) return flash_;
  return row_;
}

KeyBar::Row KeyBar::rowFor(int mods) {
  bool c = mods & KEY_CTRL, a = mods & KEY_ALT, s = mods & KEY_SHIFT;
  // Pairs are tested before single modifiers, and Ctrl+Alt comes first, so all three together give
  // CtrlAlt.
  if (c && a) return CtrlAlt;
  if (c && s) return CtrlShift;
  if (a && s) return AltShift;
  if (c) return Ctrl;
  if (a) return Alt;
  if (s) return Shift;
  return Plain;
}

int KeyBar::modifiersOf(Row row) {
  switch (row) {
    case Ctrl: return KEY_CTRL;
    case Alt: return KEY_ALT;
    case Shift: return KEY_SHIFT;
    case CtrlShift: return KEY_CTRL | KEY_SHIFT;
    case AltShift: return KEY_ALT | KEY_SHIFT;
    case CtrlAlt: return KEY_CTRL | KEY_ALT;
    default: return 0;
  }
}

void KeyBar::noteKey(int key) {
  int base = key & KEY_BASE_MASK, mods = key & KEY_MODIFIER_MASK;
  if (key == kCycleRowsKey) {
    cycleRow();
    return;
  }
  // Function keys pressed with a modifier show that modifier's row for two seconds, without
  // changing row_.
  if (base >= KEY_F1 && base <= KEY_F12 && mods) {
    flash_ = rowFor(mods);
    shownUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  }
}

// Multiplying before dividing spreads the leftover columns over the slots, and slot KEYBAR_KEYS
// begins exactly at x + width.
int KeyBar::slotStart(int x, int width, int slot) const { return x + width * slot / KEYBAR_KEYS; }

void KeyBar::draw(Window& w, int x, int y, int width) const {
  Row row = shownRow();
  uint8_t num = paletteColor(COL_KEYBARNUM), text = paletteColor(COL_KEYBARTEXT);
  w.fill(Rect{x, y, width, 1}, U' ', num);
  for (int k = 0; k < KEYBAR_KEYS; ++k) {
    int start = slotStart(x, width, k), end = slotStart(x, width, k + 1);
    std::string n = std::to_string(k + 1);
    int used = w.text(start, y, n, num, end - start);
    if (end - start - used <= 0) continue;
    // Each slot but the last leaves its final column in the number colour, as a gap before the
    // next.
    w.fill(Rect{start + used, y, end - start - used - (k + 1 < KEYBAR_KEYS ? 1 : 0), 1}, U' ',
           text);
    w.text(start + used, y, cutToWidth(label(row, k), end - start - used - 1), text);
  }
}

int KeyBar::keyAt(int x, int width, int cx) const {
  for (int k = 0; k < KEYBAR_KEYS; ++k)
    if (cx >= slotStart(x, width, k) && cx < slotStart(x, width, k + 1))
      return (KEY_F1 + k) | modifiersOf(shownRow());
  return 0;
}

int KeyBar::onMouse(const MouseInput& m, int x, int y, int width) {
  if (m.y != y || m.x < x || m.x >= x + width) return 0;
  if (m.action == MouseInput::Action::WheelDown) cycleRow();
  // Adding RowCount - 1 steps one row back without going negative: row 0 wraps to the last.
  if (m.action == MouseInput::Action::WheelUp)
    showRow(static_cast<Row>((row_ + RowCount - 1) % RowCount));
  if (m.action == MouseInput::Action::Press) return keyAt(x, width, m.x);
  return 0;
}

}  // namespace lv
