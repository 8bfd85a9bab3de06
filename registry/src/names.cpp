// names.cpp: key paths and value names: splitting, checking and printable forms.
#include "names.h"

#include <cstdio>

namespace lirovanto::registry::detail {

// Each entry in `names` is a view into the caller's `path`, so that buffer must outlive the
// vector. "\A\B\" gives A and B; "" and "\" give no names and succeed. On failure the names split
// so far stay in the vector: "A\\B" leaves A there, so use `names` only when the returned reason
// is empty.
std::string split_key_path(std::string_view path, std::vector<std::string_view>& names) {
  names.clear();
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return {};
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('\\', start);
    const std::string_view name =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (name.empty()) return "key path \"" + printable(path) + "\" has an empty key name";
    for (const char c : name) {
      if (c == '\0' || c == '\r' || c == '\n') {
        return "key name \"" + printable(name) +
               "\" contains a NUL, carriage return or line feed character";
      }
    }
    names.push_back(name);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

// An empty name passes, since it is the default value that the text format writes as @. Line
// breaks pass too, because append_quoted escapes them, whereas key names stand unescaped in a
// header line.
std::string check_value_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) {
    return "value name \"" + printable(name) + "\" contains a NUL character";
  }
  return {};
}

std::string check_string_data(std::string_view data) {
  if (data.find('\0') != std::string_view::npos) return "string value contains a NUL character";
  return {};
}

// One body serves both vectors, of views and of strings. The result splits back into the same
// names.
template <typename Names>
static std::string join_names(const Names& names) {
  if (names.empty()) return "\\";
  std::string out;
  for (const auto& name : names) {
    out += '\\';
    out += name;
  }
  return out;
}

std::string join_key_path(const std::vector<std::string_view>& names) { return join_names(names); }
std::string join_key_path(const std::vector<std::string>& names) { return join_names(names); }

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), and the code
// point it encodes; 0 when the bytes there are not well-formed UTF-8.
std::size_t utf8_sequence(std::string_view text, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t least;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, code = lead & 0x1f, least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, code = lead & 0x0f, least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3f);
  }
  // `least` refuses overlong forms: the bytes C0 80 decode to 0, below the 0x80 that two bytes
  // must reach. Surrogates and codes above 0x10FFFF are refused as well.
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(text, code);
    // A malformed byte is taken alone, so decoding resumes at the very next byte and valid text
    // after it stays readable.
    const std::size_t taken = length == 0 ? 1 : length;
    // `length` is tested first, because `code` means nothing after a failed decode. U+0085 arrives
    // as C2 85 and comes out as \xc2\x85, one escape for each byte.
    if (length == 0 || is_control(code)) {
      for (const char c : text.substr(0, taken)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        out += hex;
      }
    } else {
      out += text.substr(0, taken);
    }
    text.remove_prefix(taken);
  }
  return out;
}

}  // namespace lirovanto::registry::detail
