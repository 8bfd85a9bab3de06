// Glyphs.h: turning 8-bit UTF-8 text into safe screen characters.
//
// Control characters become their code-page-437 glyphs, bytes that are not valid UTF-8 are
// shown as the code-page-437 character of the byte, C1 controls and unprintable code points as
// U+FFFD, and combining marks are dropped. Nothing that leaves here can act as a terminal
// control. Widths are fixed tables, independent of the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

// The character code page 437 shows for byte b (0x00 shows as a blank).
char32_t cp437ToUnicode(uint8_t b);

// Display columns of a screen character: 0 (dropped), 1 or 2.
int charWidth(char32_t c);

// Decodes UTF-8 text into screen characters (see above). Characters of width 0 are dropped.
std::vector<char32_t> toScreenChars(std::string_view utf8);

// Display columns the text takes once decoded.
int textWidth(std::string_view utf8);

// The longest prefix of the text that fits in `columns` display columns, never splitting a
// character (bytes that are not valid UTF-8 count as one column each).
std::string cutToWidth(std::string_view utf8, int columns);

// The start (a byte offset) of the longest tail of the text that fits in `columns`. The work
// grows with `columns`, not with the length of the text.
size_t tailThatFits(std::string_view utf8, int columns);

// The start of the text's last character (its size when it is empty).
size_t lastCharStart(std::string_view utf8);

// The text broken into lines of at most `columns` display columns: at spaces where it can
// (the spaces at a break are dropped), inside a word only when the word is longer than a line.
std::vector<std::string> wrapToWidth(std::string_view utf8, int columns);

// The text as the screen shows it (see above), encoded as UTF-8: safe to write to a terminal
// outside the cell grid.
std::string screenText(std::string_view utf8);

// Encodes one code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);
std::string toUtf8(const std::u32string& s);
std::u32string fromUtf8(std::string_view utf8);  // plain decode; invalid bytes map as above

}  // namespace lv
