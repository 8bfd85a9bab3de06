// Layout.cpp: the screen layout of the panels window.
#include "app/Layout.h"

#include <algorithm>

namespace lv {

// Divides the screen from the bottom up into an optional key bar, the command line, free rows and
// two panels side by side, with maxShrink capping the shrink that is asked for.
int maxShrink(Size screen, bool keyBar, int minRows) {
  int panelRows = screen.height - 1 - (keyBar ? 1 : 0);
  return std::max(0, panelRows - minRows);
}

Layout computeLayout(Size screen, const LayoutOptions& o) {
  Layout l;
  int h = std::max(0, screen.height), w = std::max(0, screen.width);
  // On a single row the command line wins over the key bar.
  l.keyBarRow = o.keyBar && h >= 2 ? h - 1 : -1;
  l.commandRow = std::max(0, h - 1 - (l.keyBarRow >= 0 ? 1 : 0));
  // With 25 rows and a key bar the command line is on row 23 and shrink is capped at 19, so a
  // request of 30 still leaves 4 panel rows.
  int panelRows =
      std::max(0, l.commandRow - std::max(0, std::min(o.shrink, maxShrink(screen, o.keyBar))));
  // An odd column goes to the right panel: 81 columns split into 40 and 41.
  int leftW = w / 2;
  l.left = Rect{0, 0, leftW, panelRows};
  l.right = Rect{leftW, 0, w - leftW, panelRows};
  l.leftVisible = !o.panelsHidden && !o.leftHidden;
  l.rightVisible = !o.panelsHidden && !o.rightHidden;
  l.freeTop = panelRows;
  return l;
}

}  // namespace lv
