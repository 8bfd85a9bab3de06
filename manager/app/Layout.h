// Layout.h: where the panels, the command line and the key bar go on a screen of a given size.
#pragma once

#include "screen/Geometry.h"

namespace lv {

struct LayoutOptions {
  int shrink = 0;             // rows taken from the bottom of the panels (Ctrl+Up / Ctrl+Down)
  bool keyBar = true;         // the key bar on the last row (Ctrl+B)
  bool panelsHidden = false;  // Ctrl+O
  bool leftHidden = false;    // Ctrl+F1
  bool rightHidden = false;   // Ctrl+F2
};

struct Layout {
  Rect left;  // frame included; its size is kept while hidden
  Rect right;
  bool leftVisible = true;
  bool rightVisible = true;
  int commandRow = 0;  // the command line
  int keyBarRow = -1;  // -1: no key bar
  int freeTop = 0;     // rows between the panels and the command line: [freeTop, commandRow)
};

// Rows: the panels from row 0, then the free rows that shrinking leaves, the command line, and
// the key bar on the last row. Never gives a negative size.
Layout computeLayout(Size screen, const LayoutOptions& options);

// The largest shrink that still leaves panels of `minRows` rows (0 when none fits).
int maxShrink(Size screen, bool keyBar, int minRows = 4);

}  // namespace lv
