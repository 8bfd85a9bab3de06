// Cell.h: one character cell of the screen: a Unicode character and a console colour attribute.
#pragma once

#include <cstdint>

namespace lv {

// The right half of a double-width character holds this marker instead of a character.
inline constexpr char32_t kWideTail = 0xFFFFFFFFu;

struct Cell {
  char32_t ch = U' ';
  // Console attribute: bits 0-3 foreground, 4-7 background; 1 blue, 2 green, 4 red, 8 bright.
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

}  // namespace lv
