// AsciiCase.h: names compared the way the manager's files and settings spell them, with ASCII
// letters in either case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace lv {

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace lv
