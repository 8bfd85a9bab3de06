// Settings.h: the few settings of the file manager, kept between runs in a small text file
// ($XDG_CONFIG_HOME/lirovanto/manager.conf, ~/.config/... without it). Text values are written
// in double quotes with backslash escapes, so that a folder name can never add a line. Lines
// the manager does not own (comments, unknown names, key lines it could not use) stay where the
// user put them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lv {

struct Settings {
  std::string language;  // "en", "ru"; empty: from LANG
  int panelShrink = 1;   // one row free below the panels: a plugin's status line shows there
  bool keyBar = true;
  std::string leftFolder;
  std::string rightFolder;
  int leftSort = 2;  // SM_* of each file panel
  int rightSort = 2;
  bool leftReversed = false;
  bool rightReversed = false;
  int activeSide = 0;      // 0 left, 1 right
  std::string leftPlugin;  // the plugin whose panel a side showed (its folder name), or ""
  std::string rightPlugin;
  // Plugins' global keys the user chose: "key.<plugin>.<action> = "Ctrl+Alt+P"" lines, kept by
  // "<plugin>.<action>" with the key's name as written ("" or "none": no key).
  std::map<std::string, std::string> keys;

  // A key line whose key name was not understood (the action keeps its default key). Filled by
  // load, never written.
  struct BadKey {
    int line = 0;  // 1-based
    std::string name;
    std::string action;  // "<plugin>.<action>"
  };
  std::vector<BadKey> badKeys;

  // Reads the file; missing or broken lines keep their defaults. Never throws.
  static Settings load(const std::string& path);
  // Writes the file through lirovanto::files::saveFile: each line of a setting owned here takes
  // its value (a line whose value is unchanged stays as written), every other line stays in its
  // place, and settings the file lacks are added at its end. Returns false on failure.
  bool save(const std::string& path) const;
  // The settings owned here as "name" and value text as written, in the order of a new file.
  std::vector<std::pair<std::string, std::string>> lines() const;
};

// The settings file's path: $XDG_CONFIG_HOME/lirovanto/manager.conf, else under ~/.config.
std::string defaultSettingsPath();

}  // namespace lv
