// KeyBar.h: the key bar on the last row: twelve function key labels of one modifier row.
#pragma once

#include <array>
#include <string>

#include "ui/Window.h"

namespace lv {

// The seven rows, in the order plugins give them.
enum KeyBarRow { kPlainRow, kCtrlRow, kAltRow, kShiftRow, kCtrlShiftRow, kAltShiftRow, kCtrlAltRow };

// The row that belongs to a key's modifier bits (KEY_CTRL, KEY_ALT, KEY_SHIFT).
int keyBarRowOf(int key);
// The modifier bits of a row.
int keyBarModifiers(int row);

// Draws labels across row y of width w: "1Help  2      3View ..." with the numbers in the key
// bar number colour.
void drawKeyBar(Window& w, int y, int width, const std::array<std::string, 12>& labels);

// The function key (0 = F1) under column x of a key bar `width` wide, -1 for none.
int keyBarSlotAt(int x, int width);

}  // namespace lv
