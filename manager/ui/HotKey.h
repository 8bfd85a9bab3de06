// HotKey.h: labels with an '&' hot-key marker ("&Play": P is the hot key, "&&" shows one '&').
#pragma once

#include <string>
#include <string_view>

namespace lv {

struct HotLabel {
  std::u32string text;  // what is shown
  int hotIndex = -1;    // position of the hot key in text, or -1
  char32_t hot = 0;     // the hot key, lower case, or 0
};

// With showAmpersand the text is shown as it stands and has no hot key.
HotLabel parseHotLabel(std::string_view utf8, bool showAmpersand = false);

// Whether a key code (plain character, or Alt+character) presses hot key `hot`: the same
// letter, or the letter on the same key of the other keyboard layout (Latin and Russian).
bool matchesHotKey(int key, char32_t hot, bool plainAllowed);

// The letter on the same key of the other layout (q <-> й, ...), lower case; 0 for none.
char32_t otherLayoutLetter(char32_t c);

char32_t foldCase(char32_t c);  // ASCII and Cyrillic lower case

}  // namespace lv
