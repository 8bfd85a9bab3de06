// regedit_syntax.h: the pieces of REGEDIT4 text shared by export and import.
#pragma once

#include <string>
#include <string_view>

namespace lirovanto::registry::detail {

inline constexpr std::string_view regedit_signature = "REGEDIT4";
inline constexpr std::string_view regedit_root = "HKEY_CURRENT_USER";

// Appends `text` in quotes, with backslash, quote, line feed and carriage return escaped.
inline void append_quoted(std::string_view text, std::string& out) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += '"';
}

}  // namespace lirovanto::registry::detail
