// Settings.h: the few settings of the file manager, kept between runs in a small text file
// ($XDG_CONFIG_HOME/lirovanto/manager.conf, ~/.config/... without it). Text values are written
// in double quotes with backslash escapes, so that a folder name can never add a line.
#pragma once

#include <map>
#include <string>

namespace lv {

struct Settings {
  std::string language;  // "en", "ru"; empty: from LANG
  int panelShrink = 0;
  bool keyBar = true;
  std::string leftFolder;
  std::string rightFolder;
  int leftSort = 2;  // SM_* of each file panel
  int rightSort = 2;
  bool leftReversed = false;
  bool rightReversed = false;
  int activeSide = 0;  // 0 left, 1 right
  // Plugins' global keys the user chose: "key.<plugin>.<action> = "Ctrl+Alt+P"" lines, kept by
  // "<plugin>.<action>" with the key's name as written ("" or "none": no key).
  std::map<std::string, std::string> keys;

  // Reads the file; missing or broken lines keep their defaults. Never throws.
  static Settings load(const std::string& path);
  // Writes the file whole (a new file renamed over the old one). Returns false on failure.
  bool save(const std::string& path) const;
};

// The settings file's path: $XDG_CONFIG_HOME/lirovanto/manager.conf, else under ~/.config.
std::string defaultSettingsPath();

}  // namespace lv
