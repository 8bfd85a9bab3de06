// Glyphs.cpp: code page 437 and what the screen shows for each character of UTF-8 text;
// decoding and widths come from the console text contract (ConsoleText.h).
#include "screen/Glyphs.h"

#include <algorithm>
#include <array>

#include "ConsoleText.h"

namespace lv {
namespace text = lirovanto::text;
namespace {

constexpr std::array<char32_t, 32> kLow = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Decodes the character at s[i] and advances i past it. A byte that is not valid UTF-8 returns
// 0x80000000 | byte and advances by one.
char32_t decodeOne(std::string_view s, size_t& i) {
  const text::Char c = text::decodeAt(s, i);
  i += c.length;
  return c.valid() ? c.code : 0x80000000u | c.code;
}

// Maps a decoded value to what the screen shows. The grid does not escape control characters
// as escapeControls (ConsoleText.h) does: a cell holds one character, so each control shows as
// its one-column glyph, and characters that would break a line become U+FFFD.
char32_t toScreen(char32_t c) {
  if (c & 0x80000000u) return cp437ToUnicode(static_cast<uint8_t>(c & 0xFF));
  if (c < 0x20 || c == 0x7F) return cp437ToUnicode(static_cast<uint8_t>(c));
  if (c >= 0x80 && c < 0xA0) return U'\uFFFD';
  if (c == 0x2028 || c == 0x2029 || (c >= 0xFFF9 && c <= 0xFFFB)) return U'\uFFFD';
  return c;
}

}  // namespace

char32_t cp437ToUnicode(uint8_t b) {
  if (b < 0x20) return kLow[b];
  if (b == 0x7F) return U'\u2302';
  if (b < 0x80) return b;
  return kHigh[b - 0x80];
}

int charWidth(char32_t c) {
  if (c == 0xFFFFFFFFu) return 0;  // the tail of a wide character
  return text::charColumns(c);
}

std::vector<char32_t> toScreenChars(std::string_view utf8) {
  std::vector<char32_t> out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = toScreen(decodeOne(utf8, i));
    if (charWidth(c) > 0) out.push_back(c);
  }
  return out;
}

// Every screen character is as wide as the character it stands for (control characters and
// stray bytes take one column either way), so widths need no mapping to the screen.
int textWidth(std::string_view utf8) { return text::textColumns(utf8); }

std::string cutToWidth(std::string_view utf8, int columns) {
  return std::string(text::cutToColumns(utf8, columns));
}

namespace {

bool isContinuation(char b) { return (static_cast<uint8_t>(b) & 0xC0) == 0x80; }

// A character boundary at or shortly before `at`: decoding from the start never consumes a byte
// that is not a continuation byte as part of an earlier character, and a sequence is at most
// four bytes long.
size_t boundaryAtOrBefore(std::string_view s, size_t at) {
  for (size_t back = 0; back < 4 && back <= at; ++back)
    if (at - back < s.size() && !isContinuation(s[at - back])) return at - back;
  return at;
}

}  // namespace

size_t tailThatFits(std::string_view utf8, int columns) {
  if (columns <= 0) return utf8.size();
  size_t window = static_cast<size_t>(columns) * 2 + 4;  // grows when it holds too few
  for (;;) {
    size_t start = utf8.size() > window ? boundaryAtOrBefore(utf8, utf8.size() - window) : 0;
    std::vector<std::pair<size_t, int>> chars;  // offset and width of each character
    for (size_t i = start; i < utf8.size();) {
      size_t at = i;
      chars.emplace_back(at, charWidth(toScreen(decodeOne(utf8, i))));
    }
    int used = 0;
    size_t k = chars.size();
    while (k > 0 && used + chars[k - 1].second <= columns) used += chars[--k].second;
    if (k > 0 || start == 0) return k < chars.size() ? chars[k].first : utf8.size();
    window *= 2;  // zero-width characters filled the window
  }
}

size_t lastCharStart(std::string_view utf8) {
  if (utf8.empty()) return 0;
  size_t last = utf8.size() - 1, at = boundaryAtOrBefore(utf8, last);
  size_t i = at;
  decodeOne(utf8, i);
  return i == utf8.size() ? at : last;
}

std::vector<std::string> wrapToWidth(std::string_view utf8, int columns) {
  columns = std::max(columns, 1);
  std::vector<std::string> lines;
  std::string_view rest = utf8;
  while (textWidth(rest) > columns) {
    size_t cut = cutToWidth(rest, columns).size();
    std::string_view head = rest.substr(0, cut);
    size_t space = head.find_last_of(' '), content = head.find_first_not_of(' ');
    if (cut < rest.size() && rest[cut] == ' ') {
      // the break falls on a space
    } else if (space != std::string_view::npos && content != std::string_view::npos &&
               space > content) {
      cut = space;
    } else if (cut == 0) {
      decodeOne(rest, cut);  // a wide character in a one-column line
    }
    std::string_view line = rest.substr(0, cut);
    lines.emplace_back(line.substr(0, line.find_last_not_of(' ') + 1));
    rest.remove_prefix(cut);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  }
  if (!rest.empty() || lines.empty()) lines.emplace_back(rest);
  return lines;
}

std::string screenText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : toScreenChars(utf8)) appendUtf8(out, c);
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string toUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) appendUtf8(out, c);
  return out;
}

std::u32string fromUtf8(std::string_view utf8) {
  std::u32string out;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = decodeOne(utf8, i);
    if (c & 0x80000000u) c = cp437ToUnicode(static_cast<uint8_t>(c & 0xFF));
    out += c;
  }
  return out;
}

}  // namespace lv
