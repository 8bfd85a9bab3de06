// Locations.h: the folders the disk menu offers: home, root and the mounted file systems.
#pragma once

#include <string>
#include <vector>

namespace lv {

struct Location {
  std::string label;
  std::string path;
};

// Home, root, then every mounted file system that holds files (no proc, sys, cgroup, ...).
std::vector<Location> diskLocations();

// Parses /proc/self/mounts text into mount points of real file systems (octal escapes undone).
std::vector<std::string> parseMounts(const std::string& text);

}  // namespace lv
