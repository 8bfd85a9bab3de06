// names.cpp: key paths and value names: splitting, checking and printable forms.
#include "names.h"

#include <cstdio>

namespace lirovanto::registry::detail {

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

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace lirovanto::registry::detail
