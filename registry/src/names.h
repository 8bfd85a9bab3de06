// names.h: key paths and value names: splitting, checking and case folding.
//
// Names compare after ASCII case folding (A-Z match a-z); every other byte, including the bytes
// of non-ASCII letters, compares exactly. Names are byte strings: invalid UTF-8 and control
// characters are kept as they are, with these exceptions, which are refused:
//   - a NUL byte anywhere (in key names, value names and string data);
//   - a carriage return or line feed in a key name (a key name must fit on one header line of
//     an exported file);
//   - an empty key name (two backslashes in a row).
// A backslash separates key names; one leading and one trailing backslash are ignored, so ""
// and "\" both name the root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lirovanto::registry::detail {

// Splits `path` into key names. Returns an empty string on success, else the reason.
std::string split_key_path(std::string_view path, std::vector<std::string_view>& names);

// The reason a value name or a string value cannot be stored, or an empty string.
std::string check_value_name(std::string_view name);
std::string check_string_data(std::string_view data);

// Writes the case-folded form of `name` to `out` (replacing its contents).
inline void fold_name(std::string_view name, std::string& out) {
  out.assign(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// "\A\B" for the names {A, B}; "\" for the root.
std::string join_key_path(const std::vector<std::string_view>& names);
std::string join_key_path(const std::vector<std::string>& names);

// `text` for messages that go to a terminal: the bytes of control characters (C0, DEL and C1,
// the latter also as UTF-8) and of anything that is not well-formed UTF-8 written as \xNN.
std::string printable(std::string_view text);

}  // namespace lirovanto::registry::detail
