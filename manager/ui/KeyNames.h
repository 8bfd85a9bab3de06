// KeyNames.h: keys as people write them in the settings file ("Ctrl+Alt+P", "Alt+Left", "F5").
#pragma once

#include <string>
#include <string_view>

namespace lv {

// The key code (FarKeys.h) of a name: modifiers Ctrl, Alt and Shift joined by '+' in any order
// and case, then a letter, a digit, a printable ASCII character, F1..F12 or one of Left, Right,
// Up, Down, PgUp, PgDn, Home, End, Ins, Del, Enter, Esc, Tab, Space, BS. A letter with Ctrl or
// Alt is read as the keyboard hands it over, in capitals. 0 when it names no key.
int parseKeyName(std::string_view name);
// The name of a key code in that form; "" for a code it cannot name.
std::string keyName(int key);

}  // namespace lv
