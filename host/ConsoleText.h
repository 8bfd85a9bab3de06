// ConsoleText.h: how every piece reads console text. Decoding UTF-8 one character at a time,
// the display columns of a character, cutting text to a number of columns at a character
// boundary, and escaping control characters for a terminal. Header-only; the width tables are
// fixed, independent of the process locale, so the manager and the plugin always agree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lirovanto::text {

// One character read from UTF-8 text.
struct Char {
  enum class Kind {
    Valid,    // a well-formed sequence
    Invalid,  // a byte that starts no well-formed sequence
    Cut,      // a lead byte whose sequence runs past the end of the text
  };
  char32_t code;       // the code point; the lead byte when not Valid
  std::size_t length;  // bytes taken: the sequence's length, 1 when not Valid
  Kind kind;

  constexpr bool valid() const noexcept { return kind == Kind::Valid; }
};

// Decodes the character at text[i] (i < text.size()). Overlong forms, surrogates and code
// points above U+10FFFF are Invalid. A sequence is Cut only by the end of the text: the bytes
// that are there are not checked, so a reader of a stream can wait for the rest.
constexpr Char decodeAt(std::string_view text, std::size_t i) noexcept {
  const auto lead = static_cast<unsigned char>(text[i]);
  const Char invalid{lead, 1, Char::Kind::Invalid};
  if (lead < 0x80) return {lead, 1, Char::Kind::Valid};
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return invalid;
  }
  if (i + length > text.size()) return {lead, 1, Char::Kind::Cut};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0u) != 0x80u) return invalid;
    code = (code << 6) | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return invalid;
  return {code, length, Char::Kind::Valid};
}

constexpr bool isValidUtf8(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const Char c = decodeAt(text, i);
    if (!c.valid()) return false;
    i += c.length;
  }
  return true;
}

// C0 controls, DEL and C1 controls.
constexpr bool isControl(char32_t code) noexcept {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

namespace detail {

struct Range {
  char32_t low, high;
};

// Characters that take no column: combining marks, zero-width spaces and joiners, direction
// marks, variation selectors, the byte order mark.
inline constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},  {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},  {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF}};

// Characters that take two columns: Hangul, CJK, full-width forms, emoji.
inline constexpr Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                  {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                  {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                  {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                  {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};

template <std::size_t N>
constexpr bool inRanges(char32_t code, const Range (&ranges)[N]) noexcept {
  for (const Range& range : ranges)
    if (code >= range.low && code <= range.high) return true;
  return false;
}

}  // namespace detail

// Display columns of a code point: 0, 1 or 2. Control characters take one: the screen shows
// them as glyphs.
constexpr int charColumns(char32_t code) noexcept {
  if (code < detail::kZeroWidth[0].low) return 1;  // below both tables
  if (detail::inRanges(code, detail::kZeroWidth)) return 0;
  if (detail::inRanges(code, detail::kWide)) return 2;
  return 1;
}

// Display columns of a decoded character: a byte that is not valid UTF-8 takes one.
constexpr int charColumns(Char c) noexcept { return c.valid() ? charColumns(c.code) : 1; }

constexpr int textColumns(std::string_view text) noexcept {
  int columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Char c = decodeAt(text, i);
    columns += charColumns(c);
    i += c.length;
  }
  return columns;
}

// The longest start of the text that takes at most `columns` display columns; never splits a
// character.
constexpr std::string_view cutToColumns(std::string_view text, int columns) noexcept {
  int used = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Char c = decodeAt(text, i);
    used += charColumns(c);
    if (used > columns) return text.substr(0, i);
    i += c.length;
  }
  return text;
}

// The text with every control character written out, so that nothing in it can drive a
// terminal: C0 controls and DEL as "\e", "\a", "\n", ... or "\xNN", C1 controls as "\u00NN",
// and bytes that are not valid UTF-8 as "\xNN". Everything else stays as it is.
inline std::string escapeControls(std::string_view text) {
  constexpr std::string_view kNamed = "\a\b\t\n\v\f\r\x1b";
  constexpr std::string_view kLetters = "abtnvfre";
  constexpr char kHex[] = "0123456789abcdef";
  const auto appendEscape = [&](std::string& out, char kind, unsigned value) {
    out += '\\';
    out += kind;
    for (int shift = (kind == 'x' ? 1 : 3) * 4; shift >= 0; shift -= 4)
      out += kHex[(value >> shift) & 0xFu];
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Char c = decodeAt(text, i);
    if (!c.valid()) {
      appendEscape(out, 'x', static_cast<unsigned>(c.code));
    } else if (c.code < 0x20 || c.code == 0x7F) {
      const std::size_t named = kNamed.find(static_cast<char>(c.code));
      if (named != kNamed.npos) {
        out += '\\';
        out += kLetters[named];
      } else {
        appendEscape(out, 'x', static_cast<unsigned>(c.code));
      }
    } else if (isControl(c.code)) {
      appendEscape(out, 'u', static_cast<unsigned>(c.code));
    } else {
      out.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

}  // namespace lirovanto::text
