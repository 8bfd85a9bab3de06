// regedit.h: key trees as REGEDIT4 text, for backups and for moving settings by hand.
//
// The text starts with the line "REGEDIT4"; then, for each key, a header line
// "[HKEY_CURRENT_USER\Path\To\Key]" followed by its values, one a line:
//   "Name"="text"            a string
//   "Name"=dword:0000000a    a 32-bit number, 1 to 8 hexadecimal digits
//   "Name"=-                 (import only) deletes the value
//   @="text"                 the value with the empty name
// A header "[-HKEY_CURRENT_USER\Path]" deletes that key with its subkeys. In quoted names and
// strings, \\ stands for a backslash, \" for a quote, \n for a line feed and \r for a carriage
// return; other bytes are taken as they are. Lines starting with ';' are comments; blank lines
// are ignored; a line may end in CR LF.
#pragma once

#include "registry.h"

#include <string>
#include <string_view>

namespace lirovanto::registry {

// Appends the key at `path` and all its subkeys to `out` as REGEDIT4 text, read from one
// consistent state. Subkeys and values come in the order of their case-folded names.
Status export_tree(std::string_view path, std::string& out, std::string& error) noexcept;

// Applies REGEDIT4 text to the registry in one transaction: all of it or, on any error,
// nothing. A malformed text is refused before anything is written, and `error` names the
// line, as "<source>:<line>: <problem>".
Status import_text(std::string_view text, std::string_view source, std::string& error) noexcept;

}  // namespace lirovanto::registry
