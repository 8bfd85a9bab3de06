// Plural.h: the form of a word that goes with a count, for every piece that shows counts.
// Header-only. A language file gives the forms as a group in braces, "{file|files}" in English,
// "{файл|файла|файлов}" in Russian; the number of forms says which rule picks one:
//   one form        always that one;
//   two forms       one, other: the first for 1, the second for every other count;
//   three forms     one, few, many: the first for counts ending in 1 (not 11), the second
//                   for counts ending in 2 to 4 (not 12 to 14), the third for the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lirovanto::text {

// The form of Forms ("a|b" or "a|b|c", no braces) that goes with Count.
constexpr std::string_view pluralForm(std::string_view forms, std::uint64_t count) noexcept {
  std::string_view parts[3];
  std::size_t n = 0;
  for (std::size_t start = 0;; ++n) {
    const std::size_t bar = forms.find('|', start);
    if (n == 2 || bar == std::string_view::npos) {
      parts[n++] = forms.substr(start);
      break;
    }
    parts[n] = forms.substr(start, bar - start);
    start = bar + 1;
  }
  if (n == 1) return parts[0];
  if (n == 2) return count == 1 ? parts[0] : parts[1];
  const std::uint64_t last = count % 10, lastTwo = count % 100;
  if (last == 1 && lastTwo != 11) return parts[0];
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return parts[1];
  return parts[2];
}

// Text with every "{...}" group replaced by its form for Count. A "{" without its "}" stays
// as written.
inline std::string withPlural(std::string_view text, std::uint64_t count) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const std::size_t close =
        open == std::string_view::npos ? std::string_view::npos : text.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    out.append(pluralForm(text.substr(open + 1, close - open - 1), count));
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace lirovanto::text
