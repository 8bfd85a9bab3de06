// HotKey.cpp: parsing '&' markers and matching hot keys.
#include "ui/HotKey.h"

#include "FarKeys.h"
#include "screen/Glyphs.h"

namespace lv {

// Parses '&' markers out of labels and tests whether a key press hits the resulting hot key. Both
// sides go through foldCase, so parseHotLabel stores a lower-case letter that matchesHotKey can
// compare directly, also by way of the other keyboard layout.
char32_t foldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;  // Cyrillic А-Я
  if (c == 0x401) return 0x451;                 // Ё
  return c;
}

HotLabel parseHotLabel(std::string_view utf8, bool showAmpersand) {
  HotLabel out;
  std::vector<char32_t> chars = toScreenChars(utf8);
  for (size_t i = 0; i < chars.size(); ++i) {
    if (!showAmpersand && chars[i] == U'&' && i + 1 < chars.size()) {
      if (chars[i + 1] == U'&') {
        out.text += U'&';
        ++i;
        continue;
      }
      // Only the first marker sets the hot key; later single '&' are dropped from the text too.
      // The index is the place the next character will take, so "&Play" gives 0 and 'p'.
      if (out.hotIndex < 0) {
        out.hotIndex = static_cast<int>(out.text.size());
        out.hot = foldCase(chars[i + 1]);
      }
      continue;
    }
    out.text += chars[i];
  }
  return out;
}

char32_t otherLayoutLetter(char32_t c) {
  // The two strings pair up by index and must stay equally long.
  static const std::u32string_view latin = U"qwertyuiopasdfghjklzxcvbnm";
  static const std::u32string_view cyrillic = U"йцукенгшщзфывапролдячсмить";
  c = foldCase(c);
  if (size_t i = latin.find(c); i != std::u32string_view::npos) return cyrillic[i];
  if (size_t i = cyrillic.find(c); i != std::u32string_view::npos) return latin[i];
  return 0;
}

bool matchesHotKey(int key, char32_t hot, bool plainAllowed) {
  // Needed because otherLayoutLetter returns 0 for no counterpart, which would otherwise equal a
  // missing hot key.
  if (hot == 0) return false;
  int mods = key & KEY_MODIFIER_MASK;
  auto base = static_cast<char32_t>(key & KEY_BASE_MASK);
  const auto presses = [&] { return foldCase(base) == hot || otherLayoutLetter(base) == hot; };
  if (mods == KEY_ALT || mods == (KEY_ALT | KEY_SHIFT)) return presses();
  bool special = base >= EXTENDED_KEY_BASE;
  if (mods == 0 && plainAllowed && base >= 0x20 && !special && base < KEY_NONE) return presses();
  return false;
}

}  // namespace lv
