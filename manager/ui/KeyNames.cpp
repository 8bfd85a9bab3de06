// KeyNames.cpp: reading and writing key names.
#include "ui/KeyNames.h"

#include <cctype>
#include <iterator>

#include "FarKeys.h"
#include "ui/AsciiCase.h"

namespace lv {
namespace {

// Translates between key names and key codes, with both directions reading the same two tables, so
// an entry added there is at once understood and written. parseKeyName takes modifier words off
// the front, gives the remainder to parseBase and ORs the bits together; keyName splits a code
// with the same masks. Failure is 0 one way and an empty string the other.
struct NamedKey {
  const char* name;
  int key;
};

constexpr NamedKey kNamedKeys[] = {
    {"Left", KEY_LEFT}, {"Right", KEY_RIGHT}, {"Up", KEY_UP},       {"Down", KEY_DOWN},
    {"PgUp", KEY_PGUP}, {"PgDn", KEY_PGDN},   {"Home", KEY_HOME},   {"End", KEY_END},
    {"Ins", KEY_INS},   {"Del", KEY_DEL},     {"Enter", KEY_ENTER}, {"Esc", KEY_ESC},
    {"Tab", KEY_TAB},   {"Space", KEY_SPACE}, {"BS", KEY_BS},
};

// keyName writes modifiers in this order, so "shift+ctrl+f5" comes back as "Ctrl+Shift+F5".
constexpr NamedKey kModifiers[] = {{"Ctrl", KEY_CTRL}, {"Alt", KEY_ALT}, {"Shift", KEY_SHIFT}};

// The code of a key without modifiers; 0 when unknown.
int parseBase(std::string_view word) {
  if (word.size() == 1) {
    auto c = static_cast<unsigned char>(word[0]);
    if (c <= ' ' || c >= 0x7F) return 0;
    return c;
  }
  for (const NamedKey& k : kNamedKeys)
    if (equalIgnoringAsciiCase(word, k.name)) return k.key;
  // word[0] needs a non-empty word, which parseKeyName ensures. "F" alone leaves n at 0 and "F13"
  // is out of range, so both end in 0, while "F05" counts as F5.
  if ((word[0] == 'F' || word[0] == 'f') && word.size() <= 3) {
    int n = 0;
    for (char c : word.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return KEY_F1 + n - 1;
  }
  return 0;
}

}  // namespace

int parseKeyName(std::string_view name) {
  int mods = 0;
  for (;;) {
    // A '+' at the very end is the key itself ("Ctrl++").
    size_t plus = name.find('+', 1);
    if (plus == std::string_view::npos) break;
    std::string_view word = name.substr(0, plus);
    int mod = 0;
    for (const NamedKey& m : kModifiers)
      if (equalIgnoringAsciiCase(word, m.name)) mod = m.key;
    // Unknown words and repeated modifiers both fail: "Ctrl+Ctrl+A" gives 0.
    if (mod == 0 || (mods & mod)) return 0;
    mods |= mod;
    name.remove_prefix(plus + 1);
  }
  // "Ctrl+" ends up here with nothing after the modifier.
  if (name.empty()) return 0;
  int base = parseBase(name);
  if (base == 0) return 0;
  // The keyboard reads letters with Ctrl or Alt as capitals (Shift is a bit of its own).
  if ((mods & (KEY_CTRL | KEY_ALT)) && base < 0x7F && std::isalpha(base)) base = std::toupper(base);
  return base | mods;
}

std::string keyName(int key) {
  std::string out;
  for (const NamedKey& m : kModifiers)
    if (key & m.key) out += std::string(m.name) + "+";
  int base = key & KEY_BASE_MASK;
  for (const NamedKey& k : kNamedKeys)
    if (k.key == base) return out + k.name;
  if (base >= KEY_F1 && base <= KEY_F12) return out + "F" + std::to_string(base - KEY_F1 + 1);
  if (base > ' ' && base < 0x7F) return out + static_cast<char>(base);
  return {};
}

}  // namespace lv
