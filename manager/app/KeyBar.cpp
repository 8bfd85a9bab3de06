// KeyBar.cpp: key bar drawing and hit testing.
#include "app/KeyBar.h"

#include "../../host/FarColor.h"
#include "../../host/FarKeys.h"
#include "screen/Glyphs.h"
#include "ui/Palette.h"

namespace lv {
namespace {

// Slot k starts at column k * width / 12; its number takes 1 or 2 cells.
int slotStart(int k, int width) { return k * width / 12; }

}  // namespace

int keyBarRowOf(int key) {
  bool c = key & KEY_CTRL, a = key & KEY_ALT, s = key & KEY_SHIFT;
  // Pairs are tested before single modifiers, which would match them too. Ctrl+Alt+Shift ends in
  // the Ctrl+Alt row because that pair comes first.
  if (c && a) return kCtrlAltRow;
  if (c && s) return kCtrlShiftRow;
  if (a && s) return kAltShiftRow;
  if (c) return kCtrlRow;
  if (a) return kAltRow;
  if (s) return kShiftRow;
  return kPlainRow;
}

int keyBarModifiers(int row) {
  switch (row) {
    case kCtrlRow: return KEY_CTRL;
    case kAltRow: return KEY_ALT;
    case kShiftRow: return KEY_SHIFT;
    case kCtrlShiftRow: return KEY_CTRL | KEY_SHIFT;
    case kAltShiftRow: return KEY_ALT | KEY_SHIFT;
    case kCtrlAltRow: return KEY_CTRL | KEY_ALT;
    default: return 0;
  }
}

void drawKeyBar(Window& w, int y, int width, const std::array<std::string, 12>& labels) {
  const uint8_t num = paletteColor(COL_KEYBARNUM), text = paletteColor(COL_KEYBARTEXT);
  w.fill(Rect{0, y, width, 1}, U' ', num);
  for (int k = 0; k < 12; ++k) {
    // Both edges come from the same formula, so the slots meet without gaps and the last ends at
    // width. At width 80 they start at 0, 6, 13, 20, 26 and so on, 6 or 7 cells wide.
    int x = slotStart(k, width), next = slotStart(k + 1, width);
    std::string n = std::to_string(k + 1);
    int nw = static_cast<int>(n.size());
    // No cell is left for a label, so the number alone is drawn, cut to the slot.
    if (next - x <= nw) {
      w.text(x, y, cutToWidth(n, next - x), num);
      continue;
    }
    w.text(x, y, n, num);
    // One cell stays in the number colour as a gap before the next slot; the last slot needs none.
    // At width 80 the first label gets 6 - 1 - 1 = 4 cells.
    int lw = next - x - nw - (k < 11 ? 1 : 0);
    if (lw <= 0) continue;
    w.fill(Rect{x + nw, y, lw, 1}, U' ', text);
    w.text(x + nw, y, cutToWidth(labels[static_cast<size_t>(k)], lw), text, lw);
  }
}

int keyBarSlotAt(int x, int width) {
  if (width <= 0 || x < 0 || x >= width) return -1;
  // Going from the right, the first slot that starts at or before x holds it: at width 80, x = 12
  // is left of slot 2 (13) and falls in slot 1 (6).
  for (int k = 11; k >= 0; --k)
    if (x >= slotStart(k, width)) return k;
  return -1;
}

}  // namespace lv
