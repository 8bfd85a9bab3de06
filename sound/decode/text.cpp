// text.cpp: the Latin-1 fallback for tag texts.
#include "text.h"

#include "ConsoleText.h"

namespace lirovanto::sound {

// Passes valid UTF-8 through and otherwise converts the whole text byte by byte, so one invalid
// sequence makes every byte count as Latin-1.
std::string toUtf8(std::string_view text) {
  if (lirovanto::text::isValidUtf8(text)) return std::string(text);
  std::string converted;
  converted.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted.push_back(c);
    } else {
      // Byte 0xE9 becomes 0xC3 0xA9.
      converted.push_back(static_cast<char>(0xC0u | (byte >> 6)));
      converted.push_back(static_cast<char>(0x80u | (byte & 0x3Fu)));
    }
  }
  return converted;
}

}  // namespace lirovanto::sound
