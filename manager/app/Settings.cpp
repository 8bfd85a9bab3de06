// Settings.cpp: "key = value" lines of the settings file.
#include "app/Settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "SafeFile.h"
#include "ui/KeyNames.h"

namespace lv {
namespace {

// Creates each parent folder in turn, from the top down. The part after the last slash is the
// file's name and is left alone, and starting at 1 skips the root slash. Results of mkdir are
// ignored, since it also fails for folders that already exist.
void makeFolders(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
}

// Dropping \r as well lets files with Windows line ends load. Text of blanks alone gives "".
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A text value in double quotes, with backslash escapes for '\\', '"' and every control byte,
// so that no value can start a line of its own.
std::string quote(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    // Unsigned, so that UTF-8 bytes do not turn negative and pass for control bytes below 0x20. A
    // line feed becomes \x0a, while those bytes are copied as they are.
    auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The text of a value: quoted ones lose their quotes and escapes; others (files written before
// values were quoted) are taken as they stand.
std::string unquote(const std::string& value) {
  // The size test keeps a lone quote mark from serving as both the opening and the closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
  std::string out;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    char c = value[i];
    // The bound leaves out the closing quote: a backslash right before it has nothing to escape
    // and is kept as text.
    if (c == '\\' && i + 2 < value.size()) {
      char next = value[++i];
      // i now stands on the x, and both digits must come before the closing quote. In "a\x0ab" the
      // x is at 3, the digits at 4 and 5, and reading goes on at the b. Without two hex digits the
      // escape yields a plain x.
      if (next == 'x' && i + 3 < value.size() &&
          std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
        out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += next;
      }
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string defaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {  // never a folder shared with other users
      const passwd* entry = ::getpwuid(::getuid());
      home = entry != nullptr ? entry->pw_dir : "/";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/lirovanto/manager.conf";
}

// A file that cannot be opened gives no lines, so the defaults come back. When a key is repeated,
// the last usable line counts for text values and key choices.
Settings Settings::load(const std::string& path) {
  Settings s;
  std::ifstream in(path);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    size_t eq = line.find('=');
    if (eq == std::string::npos || trim(line).rfind('#', 0) == 0) continue;
    // Only the first = separates, so a folder name may contain others.
    std::string key = trim(line.substr(0, eq)), value = unquote(trim(line.substr(eq + 1)));
    // Takes the value only if all of it is a number within lo..hi. For panel_shrink, both "5x" and
    // "2000" give the fallback 1; so does a number too big for long, which strtol clamps to a
    // limit outside the range.
    auto number = [&](int lo, int hi, int fallback) {
      char* end = nullptr;
      long v = std::strtol(value.c_str(), &end, 10);
      return end && *end == 0 && !value.empty() && v >= lo && v <= hi ? static_cast<int>(v)
                                                                      : fallback;
    };
    if (key == "language")
      s.language = value == "ru" || value == "en" ? value : "";
    else if (key == "panel_shrink")
      s.panelShrink = number(0, 1000, 1);
    else if (key == "key_bar")
      s.keyBar = number(0, 1, 1) != 0;
    else if (key == "left_folder")
      s.leftFolder = value;
    else if (key == "right_folder")
      s.rightFolder = value;
    else if (key == "left_sort")
      s.leftSort = number(1, 10, 2);
    else if (key == "right_sort")
      s.rightSort = number(1, 10, 2);
    else if (key == "left_reversed")
      s.leftReversed = number(0, 1, 0) != 0;
    else if (key == "right_reversed")
      s.rightReversed = number(0, 1, 0) != 0;
    else if (key == "active_side")
      s.activeSide = number(0, 1, 0);
    else if (key.starts_with("key.") && key.size() > 4) {
      // An empty value and "none" are accepted without being key names. A name that parseKeyName
      // answers with 0 goes to badKeys with its line number instead of keys, so lines() does not
      // produce it from there.
      if (value.empty() || value == "none" || parseKeyName(value) != 0)
        s.keys[key.substr(4)] = value;
      else
        s.badKeys.push_back({lineNumber, value, key.substr(4)});
    } else if (key == "left_plugin")
      s.leftPlugin = value;
    else if (key == "right_plugin")
      s.rightPlugin = value;
  }
  return s;
}

// The settings in their file form and in a fixed order, with text quoted and numbers bare. save()
// treats exactly these names as its own, so a new setting needs an entry here as well as a branch
// in load().
std::vector<std::pair<std::string, std::string>> Settings::lines() const {
  std::vector<std::pair<std::string, std::string>> out = {
      {"language", quote(language)},
      {"panel_shrink", std::to_string(panelShrink)},
      {"key_bar", keyBar ? "1" : "0"},
      {"left_folder", quote(leftFolder)},
      {"right_folder", quote(rightFolder)},
      {"left_sort", std::to_string(leftSort)},
      {"right_sort", std::to_string(rightSort)},
      {"left_reversed", leftReversed ? "1" : "0"},
      {"right_reversed", rightReversed ? "1" : "0"},
      {"active_side", std::to_string(activeSide)},
      {"left_plugin", quote(leftPlugin)},
      {"right_plugin", quote(rightPlugin)},
  };
  for (const auto& [action, keyName] : keys) out.emplace_back("key." + action, quote(keyName));
  return out;
}

// Merges the settings into the existing file line by line, so comments, unknown keys and the order
// of lines survive.
bool Settings::save(const std::string& path) const {
  makeFolders(path);
  const std::vector<std::pair<std::string, std::string>> owned = lines();
  // Returns a pointer into owned, which therefore has to stay unchanged until the end of the
  // function.
  const auto find = [&](const std::string& name) {
    for (const auto& entry : owned)
      if (entry.first == name) return &entry;
    // The cast gives both returns one type, which the lambda's deduced return type requires.
    return static_cast<const std::pair<std::string, std::string>*>(nullptr);
  };
  std::string text;
  std::set<std::string> written;
  std::ifstream in(path);
  if (!in) text = "# Settings of the lirovanto file manager. It keeps lines it does not know.\n";
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    const std::string name = eq == std::string::npos ? "" : trim(line.substr(0, eq));
    const auto* setting = name.empty() || name.front() == '#' ? nullptr : find(name);
    if (setting == nullptr) {
      // Comments, blank lines and names that lines() lacks are copied as they stand.
      text += line + "\n";
    } else if (written.insert(name).second) {
      // As the user wrote it while it says the same.
      const std::string value = trim(line.substr(eq + 1));
      // Compared without quotes: left_folder = /tmp stays unquoted while the folder is still /tmp.
      text += unquote(value) == unquote(setting->second) ? line : name + " = " + setting->second;
      text += "\n";
    }
  }
  // Settings the file did not mention go at the end; for a new file that is all of them.
  for (const auto& [name, value] : owned)
    if (!written.count(name)) text += name + " = " + value + "\n";
  // The whole text is built before anything is written, and mode 0600 limits the file to its
  // owner.
  return lirovanto::files::saveFile(path, text, 0600).ok();
}

}  // namespace lv
