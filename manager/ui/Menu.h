// Menu.h: the vertical menu (the Menu service, and the host's disk, plugins and sort menus).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/Window.h"

namespace lv {

struct MenuItem {
  std::string text;       // '&' marks a hot key unless the menu shows ampersands
  bool selected = false;  // the cursor starts here
  bool checked = false;
  bool separator = false;  // a line that cannot be chosen
  bool disabled = false;   // greyed; cannot be chosen by Enter, hot key or mouse
  int accelKey = 0;        // a key code that chooses the item at once (0: none)
};

struct MenuSetup {
  std::string title;
  std::string bottom;
  std::string helpTopic;
  int32_t pluginNumber = -1;   // whose help file (-1: the host's)
  int x = -1, y = -1;          // -1: centred
  int maxHeight = 0;           // visible items, 0: as many as fit
  bool wrap = false;           // moving past the end goes round
  bool autoHighlight = false;  // give items without '&' a hot key
  bool reverseAutoHighlight = false;
  bool showAmpersand = false;
  std::vector<int> breakKeys;  // keys that end the menu; *breakCode gets their index
};

// Runs the menu on the calling thread (any thread). Returns the chosen item's index, or -1
// (Esc, a click outside, no UI). With a break key, returns the item under the cursor and sets
// *breakCode to the key's index (else *breakCode = -1).
int runMenu(const MenuSetup& setup, const std::vector<MenuItem>& items, int* breakCode = nullptr);

}  // namespace lv
