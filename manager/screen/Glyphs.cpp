// Glyphs.cpp: code page 437, UTF-8 decoding for the screen and character widths.
#include "screen/Glyphs.h"

#include <algorithm>
#include <array>

namespace lv {
namespace {

constexpr std::array<char32_t, 32> kLow = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

struct Range {
  char32_t lo, hi;
};

constexpr Range kZeroWidth[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},
                                {0x0610, 0x061A}, {0x064B, 0x065F}, {0x200B, 0x200F},
                                {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
                                {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
                                {0xE0100, 0xE01EF}};

constexpr Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                           {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                           {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                           {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                           {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};

bool inRanges(char32_t c, const Range* begin, const Range* end) {
  for (const Range* r = begin; r != end; ++r)
    if (c >= r->lo && c <= r->hi) return true;
  return false;
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i. Invalid bytes
// return 0x80000000 | byte and advance by one.
char32_t decodeOne(std::string_view s, size_t& i) {
  auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07u;
  }
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0x80000000u | b0;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0x80000000u | b0;
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0x80000000u | b0;
  }
  i += static_cast<size_t>(len);
  return c;
}

// Maps a decoded value to what the screen shows.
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
  if (c < kZeroWidth[0].lo) return 1;  // below both tables
  if (inRanges(c, std::begin(kZeroWidth), std::end(kZeroWidth))) return 0;
  if (inRanges(c, std::begin(kWide), std::end(kWide))) return 2;
  return 1;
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

int textWidth(std::string_view utf8) {
  int w = 0;
  for (char32_t c : toScreenChars(utf8)) w += charWidth(c);
  return w;
}

std::string cutToWidth(std::string_view utf8, int columns) {
  size_t i = 0;
  int w = 0;
  while (i < utf8.size()) {
    size_t start = i;
    int cw = charWidth(toScreen(decodeOne(utf8, i)));
    if (w + cw > columns) return std::string(utf8.substr(0, start));
    w += cw;
  }
  return std::string(utf8);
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
    } else if (space != std::string_view::npos && content != std::string_view::npos && space > content) {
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
