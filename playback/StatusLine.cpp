// StatusLine.cpp: the status line's text, and display widths of UTF-8 console text.
#include "playback/StatusLine.h"

#include <cinttypes>
#include <cstdio>

#include "trace/Trace.h"

namespace {

struct TRange {
  char32_t Low, High;
};

// The host's width tables: these characters take no column, those two.
constexpr TRange ZeroWidth[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},
                                {0x0610, 0x061A}, {0x064B, 0x065F}, {0x200B, 0x200F},
                                {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
                                {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
                                {0xE0100, 0xE01EF}};
constexpr TRange Wide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                           {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                           {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                           {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                           {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};

template <std::size_t N>
bool InRanges(char32_t C, const TRange (&Ranges)[N]) {
  for (const TRange& range : Ranges) {
    if (C >= range.Low && C <= range.High) return true;
  }
  return false;
}

// Decodes the character at Text[i] and moves i past it. A byte that starts no valid UTF-8
// sequence is one character of its own (returned as 0x80000000 | byte).
char32_t NextChar(std::string_view Text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(Text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
  }
  bool valid = length != 0 && i + length <= Text.size();
  for (std::size_t k = 1; valid && k < length; ++k) {
    valid = (byte(i + k) & 0xC0u) == 0x80u;
    c = (c << 6) | (byte(i + k) & 0x3Fu);
  }
  valid = valid && !(length == 3 && c < 0x800) && !(length == 4 && c < 0x10000) &&
          c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
  if (!valid) {
    ++i;
    return 0x80000000u | lead;
  }
  i += length;
  return c;
}

int CharColumns(char32_t C) {
  if ((C & 0x80000000u) != 0 || C < 0x300) return 1;  // bytes, controls: shown as glyphs
  if (InRanges(C, ZeroWidth)) return 0;
  if (InRanges(C, Wide)) return 2;
  return 1;
}

}  // namespace

int TextColumns(std::string_view Text) {
  int columns = 0;
  for (std::size_t i = 0; i < Text.size();) columns += CharColumns(NextChar(Text, i));
  return columns;
}

std::string_view CutToColumns(std::string_view Text, int Columns) {
  int used = 0;
  for (std::size_t i = 0; i < Text.size();) {
    const std::size_t start = i;
    used += CharColumns(NextChar(Text, i));
    if (used > Columns) return Text.substr(0, start);
  }
  return Text;
}

std::string StatusLineText(int Width, std::uint32_t MS, std::uint32_t LenMS,
                           std::int32_t PlaylistIndex, std::size_t PlaylistCount,
                           std::string_view Title) {
  char head[96];
  std::snprintf(head, sizeof head, "%02" PRIu32 ":%02" PRIu32 "/%02" PRIu32 ":%02" PRIu32
                " | %" PRId64 "/%zu | ",
                MS / 60000, MS / 1000 % 60, LenMS / 60000, LenMS / 1000 % 60,
                static_cast<std::int64_t>(PlaylistIndex) + 1, PlaylistCount);
  const int room = Width - 4;
  std::string text = std::string(head).append(Title);
  std::string line = "[ ";
  line.append(CutToColumns(text, room));
  line.append(LoopStr(" ", room - TextColumns(line) + 2));
  line.append(" ]");
  return line;
}
