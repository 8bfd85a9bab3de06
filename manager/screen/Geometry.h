// Geometry.h: sizes and rectangles of screen cells.
#pragma once

#include <algorithm>

namespace lv {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle of cells: x, y is the top-left cell, w and h the size (empty when either is <= 0).
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  bool operator==(const Rect&) const = default;
  int right() const { return x + w - 1; }   // last column, inclusive
  int bottom() const { return y + h - 1; }  // last row, inclusive
  bool empty() const { return w <= 0 || h <= 0; }
  bool contains(int cx, int cy) const { return cx >= x && cy >= y && cx < x + w && cy < y + h; }
  Rect intersect(const Rect& o) const {
    int l = std::max(x, o.x), t = std::max(y, o.y);
    int r = std::min(x + w, o.x + o.w), b = std::min(y + h, o.y + o.h);
    return Rect{l, t, std::max(0, r - l), std::max(0, b - t)};
  }
  static Rect full(Size s) { return Rect{0, 0, s.width, s.height}; }
  // A rectangle of w x h centred on a screen of size s (may stick out when larger).
  static Rect centered(Size s, int cw, int ch) {
    return Rect{(s.width - cw) / 2, (s.height - ch) / 2, cw, ch};
  }
};

}  // namespace lv
