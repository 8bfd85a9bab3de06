// Screen.h: the console as the fake host's Text calls left it, for reading drawings back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FakeHost.h"
#include "player_window/BigGlyphs.h"

class Screen {
 public:
  // Replays Calls in order; a later text covers an earlier one cell by cell.
  explicit Screen(const std::vector<FakeHost::TTextCall>& Calls) {
    for (const FakeHost::TTextCall& call : Calls) {
      std::int32_t x = call.X;
      for (std::size_t at = 0; at < call.Str.size();) {
        std::size_t end = at + 1;
        while (end < call.Str.size() &&
               (static_cast<unsigned char>(call.Str[end]) & 0xC0) == 0x80) {
          ++end;
        }
        Cells_[{call.Y, x++}] = call.Str.substr(at, end - at);
        at = end;
      }
    }
  }

  // Width cells of row Y from column X; cells nobody drew read as '.'.
  std::string Row(std::int32_t X, std::int32_t Y, std::int32_t Width) const {
    std::string row;
    for (std::int32_t x = X; x < X + Width; ++x) {
      const auto found = Cells_.find({Y, x});
      row += found != Cells_.end() ? found->second : ".";
    }
    return row;
  }

  // Rows Y to Y+Count-1, Width cells each from column X.
  std::vector<std::string> Rows(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                std::int32_t Count) const {
    std::vector<std::string> rows;
    for (std::int32_t y = Y; y < Y + Count; ++y) rows.push_back(Row(X, y, Width));
    return rows;
  }

 private:
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> Cells_;
};

// The "mm:ss" that big glyphs show at (X, Y); '?' for a cell group that is no glyph.
inline std::string ReadBigTime(const Screen& Shown, std::int32_t X, std::int32_t Y) {
  using Rows = std::vector<std::string>;
  auto digitAt = [&](std::int32_t Column) {
    const Rows cells = Shown.Rows(Column, Y, 3, 3);
    for (int digit = 0; digit < 10; ++digit) {
      const Rows glyph = {OemToUtf8(Digits[digit][0]), OemToUtf8(Digits[digit][1]),
                          OemToUtf8(Digits[digit][2])};
      if (cells == glyph) return static_cast<char>('0' + digit);
    }
    return '?';
  };
  const char separator = Shown.Rows(X + 8, Y, 1, 3) == Rows{" ", "▀", "▀"} ? ':' : '?';
  return {digitAt(X), digitAt(X + 4), separator, digitAt(X + 10), digitAt(X + 14)};
}
