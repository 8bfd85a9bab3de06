// text.h: turns tag bytes of unknown encoding into UTF-8, and text into a form safe to print
// on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace lirovanto::sound {

bool isValidUtf8(std::string_view text) noexcept;
// Valid UTF-8 is kept as it is; anything else is read as Latin-1 and converted.
std::string toUtf8(std::string_view text);
// The text with every control character written out: C0 controls and DEL as "\e", "\a",
// "\n", ... or "\xNN", C1 controls as "\u00NN", and bytes that are not valid UTF-8 as "\xNN".
// No escape sequence can reach a terminal through the result.
std::string escapeControls(std::string_view text);

}  // namespace lirovanto::sound
