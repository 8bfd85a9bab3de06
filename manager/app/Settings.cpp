// Settings.cpp: "key = value" lines of the settings file.
#include "app/Settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lv {
namespace {

void makeFolders(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A text value in double quotes, with backslash escapes for '\\', '"' and every control byte,
// so that no value can start a line of its own.
std::string quote(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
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
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
  std::string out;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 2 < value.size()) {
      char next = value[++i];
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

Settings Settings::load(const std::string& path) {
  Settings s;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || trim(line).rfind('#', 0) == 0) continue;
    std::string key = trim(line.substr(0, eq)), value = unquote(trim(line.substr(eq + 1)));
    auto number = [&](int lo, int hi, int fallback) {
      char* end = nullptr;
      long v = std::strtol(value.c_str(), &end, 10);
      return end && *end == 0 && !value.empty() && v >= lo && v <= hi ? static_cast<int>(v)
                                                                      : fallback;
    };
    if (key == "language")
      s.language = value == "ru" || value == "en" ? value : "";
    else if (key == "panel_shrink")
      s.panelShrink = number(0, 1000, 0);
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
    else if (key.starts_with("key.") && key.size() > 4)
      s.keys[key.substr(4)] = value;
  }
  return s;
}

bool Settings::save(const std::string& path) const {
  makeFolders(path);
  std::ostringstream out;
  out << "# Settings of the lirovanto file manager, written when it exits.\n"
      << "language = " << quote(language) << "\n"
      << "panel_shrink = " << panelShrink << "\n"
      << "key_bar = " << (keyBar ? 1 : 0) << "\n"
      << "left_folder = " << quote(leftFolder) << "\n"
      << "right_folder = " << quote(rightFolder) << "\n"
      << "left_sort = " << leftSort << "\n"
      << "right_sort = " << rightSort << "\n"
      << "left_reversed = " << (leftReversed ? 1 : 0) << "\n"
      << "right_reversed = " << (rightReversed ? 1 : 0) << "\n"
      << "active_side = " << activeSide << "\n";
  for (const auto& [action, keyName] : keys)
    out << "key." << action << " = " << quote(keyName) << "\n";
  std::string tmp = path + ".new";
  {
    std::ofstream f(tmp, std::ios::trunc);
    if (!f) return false;
    f << out.str();
    f.flush();
    if (!f) {
      ::unlink(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace lv
