// regedit_import.cpp: reading REGEDIT4 text and applying it in one transaction.
#include "regedit.h"

#include "names.h"
#include "regedit_syntax.h"
#include "store.h"
#include "write_session.h"

#include <cstdint>
#include <new>
#include <optional>
#include <vector>

namespace lirovanto::registry {
namespace {

using detail::Store;

// One value line of a section.
struct ValueChange {
  // `text` counts only for set_string and `number` only for set_dword; `remove` needs just the
  // name.
  enum class Kind { set_string, set_dword, remove } kind = Kind::set_string;
  std::string name;
  std::string text;
  std::uint32_t number = 0;
};

// One "[...]" header and the value lines under it.
struct Section {
  // A section with this set has no changes: parse() refuses value lines below such a header.
  bool delete_key = false;
  std::vector<std::string> names;  // key names below the root
  std::vector<ValueChange> changes;
};

// Carries only the reason. parse() catches it and adds the source name and line number, so the
// helpers below need not know where they are in the text.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_left(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

bool only_blanks(std::string_view text) { return trim_left(text).empty(); }

// Folding keeps the length, so strings of different lengths can be turned down before any copying.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::string fa, fb;
  detail::fold_name(a, fa);
  detail::fold_name(b, fb);
  return fa == fb;
}

// Reads a quoted string at the start of `text` and removes it from `text`.
std::string take_quoted(std::string_view& text) {
  // Undoes append_quoted. `i` stops on the closing quote, or reaches the end of the text when
  // there is none. What is left in `text` starts just after the quote, where parse_value_line goes
  // on reading.
  if (text.empty() || text.front() != '"') throw ParseError("expected a quoted string");
  std::string out;
  std::size_t i = 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') break;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character leaves `i` at the end, so it is reported below as a
    // missing closing quote instead of being read past the end.
    if (++i == text.size()) break;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default:
        throw ParseError("unknown escape \"\\" + detail::printable(text.substr(i, 1)) +
                         "\" in a quoted string (use \\\\ for a backslash)");
    }
  }
  if (i >= text.size()) throw ParseError("the quoted string has no closing quote");
  text.remove_prefix(i + 1);
  return out;
}

// Expects a line that starts with '['. For "[-HKEY_CURRENT_USER\A\B]" it sets delete_key, checks
// the root name and splits "\A\B" into the names A and B.
Section parse_header(std::string_view line) {
  // The last bracket closes the header, because a key name may itself contain ']':
  // "[HKEY_CURRENT_USER\A]B]" names the key "A]B". Only blanks may follow it.
  const std::size_t close = line.rfind(']');
  if (close == std::string_view::npos || !only_blanks(line.substr(close + 1))) {
    throw ParseError("a key header must end with ']'");
  }
  std::string_view inside = line.substr(1, close - 1);
  Section section;
  if (!inside.empty() && inside.front() == '-') {
    section.delete_key = true;
    inside.remove_prefix(1);
  }
  const std::size_t slash = inside.find('\\');
  // Without a backslash `slash` is npos and substr takes everything, so "[HKEY_CURRENT_USER]" is
  // the root with an empty path.
  const std::string_view root = inside.substr(0, slash);
  if (!equals_ignoring_case(root, detail::regedit_root)) {
    throw ParseError("only keys under " + std::string(detail::regedit_root) +
                     " can be imported, not \"" + detail::printable(root) + "\"");
  }
  const std::string_view path =
      slash == std::string_view::npos ? std::string_view() : inside.substr(slash);
  std::vector<std::string_view> names;
  if (std::string reason = detail::split_key_path(path, names); !reason.empty()) {
    throw ParseError(reason);
  }
  if (section.delete_key && names.empty()) throw ParseError("the root key cannot be deleted");
  // split_key_path returns views into the imported text; they are copied here so that the section
  // owns its names.
  section.names.assign(names.begin(), names.end());
  return section;
}

std::uint32_t parse_dword(std::string_view digits) {
  // Eight digits are exactly 32 bits, so with this limit the multiplication below cannot overflow.
  // Leading zeros count as digits.
  if (digits.empty() || digits.size() > 8) {
    throw ParseError("a dword needs 1 to 8 hexadecimal digits");
  }
  std::uint32_t number = 0;
  for (const char c : digits) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      throw ParseError("\"" + detail::printable(digits) + "\" is not a hexadecimal dword");
    }
    // For "1f" the number goes from 0 to 1 and then to 1 * 16 + 15 = 31.
    number = number * 16 + digit;
  }
  return number;
}

// The caller must pass a line that starts with '@' or a quote. Each step cuts what it has read off
// the front of `line`, so whatever is left at the end must be blank.
ValueChange parse_value_line(std::string_view line) {
  ValueChange change;
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else {
    change.name = take_quoted(line);
    if (std::string reason = detail::check_value_name(change.name); !reason.empty()) {
      throw ParseError(reason);
    }
  }
  line = trim_left(line);
  if (line.empty() || line.front() != '=') throw ParseError("expected '=' after the value name");
  line = trim_left(line.substr(1));
  if (!line.empty() && line.front() == '"') {
    change.kind = ValueChange::Kind::set_string;
    change.text = take_quoted(line);
    if (std::string reason = detail::check_string_data(change.text); !reason.empty()) {
      throw ParseError(reason);
    }
  } else if (line.substr(0, 6) == "dword:") {
    change.kind = ValueChange::Kind::set_dword;
    // The digits run up to the first blank, so in "dword:1f ;x" parse_dword gets "1f" and the rest
    // is then refused as unexpected text.
    std::size_t end = 6;
    while (end < line.size() && !is_blank(line[end])) ++end;
    change.number = parse_dword(line.substr(6, end - 6));
    line.remove_prefix(end);
  } else if (!line.empty() && line.front() == '-') {
    change.kind = ValueChange::Kind::remove;
    line.remove_prefix(1);
  } else {
    const std::size_t colon = line.find(':');
    // A colon this near the start is taken for a type prefix, as in "hex(2):00", where it stands
    // at index 6; that gives a message naming the type instead of the general one.
    if (colon != std::string_view::npos && colon < 12) {
      throw ParseError("values of type \"" + detail::printable(line.substr(0, colon)) +
                       "\" are not supported; only strings and dword values are");
    }
    throw ParseError("expected a quoted string, dword:XXXXXXXX or - after '='");
  }
  if (!only_blanks(line)) {
    throw ParseError("unexpected text after the value: \"" + detail::printable(line) + "\"");
  }
  return change;
}

// Goes through the text line by line and returns the sections in file order. Any bad line throws,
// so the caller gets either every section or none. Blank lines and lines starting with ';' are
// skipped, also ahead of the signature, but still count in the line numbers.
std::vector<Section> parse(std::string_view text, std::string_view source) {
  std::vector<Section> sections;
  bool signature_seen = false;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The line is cut from `text` before it is examined, so the `continue` below cannot loop on
    // the same line. The last line needs no line feed.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A UTF-8 byte order mark is dropped on the first line only; otherwise the signature would not
    // match.
    if (line_number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    try {
      if (line.find('\0') != std::string_view::npos) throw ParseError("the line holds a NUL byte");
      line = trim_left(line);
      if (line.empty() || line.front() == ';') continue;
      if (!signature_seen) {
        // Only leading blanks have been trimmed, so the signature must match in case and have no
        // blanks after it.
        if (line != detail::regedit_signature) {
          throw ParseError("the file does not start with the line \"REGEDIT4\"");
        }
        signature_seen = true;
      } else if (line.front() == '[') {
        sections.push_back(parse_header(line));
      } else if (line.front() == '"' || line.front() == '@') {
        if (sections.empty()) throw ParseError("a value comes before the first key header");
        if (sections.back().delete_key) {
          throw ParseError("a value follows the header of a key that is being deleted");
        }
        sections.back().changes.push_back(parse_value_line(line));
      } else {
        throw ParseError("expected a [key] header or a \"name\"=value line");
      }
    } catch (const ParseError& e) {
      throw detail::StoreError(std::string(source) + ":" + std::to_string(line_number) + ": " +
                               e.what());
    }
  }
  if (!signature_seen) {
    throw detail::StoreError(std::string(source) + ": the file is empty, not REGEDIT4 text");
  }
  return sections;
}

// Takes sections that are already fully parsed, so a syntax error anywhere in the text is found
// before the registry is opened for writing.
void apply(const std::vector<Section>& sections) {
  detail::WriteSession session(database_path());
  Store& store = session.store();
  std::vector<std::string_view> names;
  for (const Section& section : sections) {
    // These views point into `sections`, which outlives the loop; the vector is reused to save
    // allocations.
    names.assign(section.names.begin(), section.names.end());
    if (section.delete_key) {
      // The result is ignored: deleting a key that does not exist is no error. Sections run in
      // file order, so a delete header followed by a normal header for the same key replaces its
      // contents.
      store.delete_key_tree(names);
      continue;
    }
    // This runs for a header without value lines too, so a bare header creates an empty key, along
    // with its missing parents.
    const detail::KeyId id = store.create_key(names);
    for (const ValueChange& change : section.changes) {
      switch (change.kind) {
        case ValueChange::Kind::set_string: store.write_string(id, change.name, change.text); break;
        case ValueChange::Kind::set_dword: store.write_dword(id, change.name, change.number); break;
        case ValueChange::Kind::remove: store.delete_value(id, change.name); break;
      }
    }
  }
  // Reached only when every change went through; an exception above skips it.
  session.commit();
}

}  // namespace

Status import_text(std::string_view text, std::string_view source, std::string& error) noexcept {
  error.clear();
  try {
    apply(parse(text, source));
    return Status::ok;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  return Status::failed;
}

}  // namespace lirovanto::registry
