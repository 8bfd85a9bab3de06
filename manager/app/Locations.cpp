// Locations.cpp: home, root and mount points for the disk menu.
#include "app/Locations.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "ui/HostMessages.h"

namespace lv {
namespace {

// Collects the folders that the disk menu offers. diskLocations puts home and root first, then
// reads the system's mount table and passes its text to parseMounts, which filters and sorts the
// mount points after unescape has restored their plain spelling. Nothing is kept between calls, so
// each call sees the mounts of that moment.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape is a backslash and three octal digits: \040 is 32, a blank. A backslash without
    // them is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      std::string oct = s.substr(i + 1, 3);
      if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(oct.c_str(), nullptr, 8));
        // Skips the digits; the loop's own step skips the backslash.
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> parseMounts(const std::string& text) {
  static const std::set<std::string> pseudo = {
      "proc",    "sysfs",    "devpts",      "cgroup", "cgroup2",   "securityfs",
      "pstore",  "debugfs",  "tracefs",     "mqueue", "hugetlbfs", "configfs",
      "fusectl", "bpf",      "binfmt_misc", "autofs", "devtmpfs",  "rpc_pipefs",
      "nsfs",    "efivarfs", "selinuxfs",   "ramfs"};
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string dev, point, type;
    if (!(f >> dev >> point >> type)) continue;
    if (pseudo.count(type)) continue;
    // Undone only after the line was split at blanks, or a mount point with a blank in its name
    // would fall into two fields.
    point = unescape(point);
    if (point.rfind("/proc", 0) == 0 || point.rfind("/sys", 0) == 0 ||
        point.rfind("/dev", 0) == 0 || point.rfind("/run", 0) == 0)
      continue;
    // Several file systems can be mounted on one point; the menu needs it once.
    if (std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Location> diskLocations() {
  std::vector<Location> out;
  const char* home = std::getenv("HOME");
  // An unset, empty or relative HOME gives no entry.
  if (home && *home == '/') out.push_back({msg(Msg::PlaceHome), home});
  out.push_back({msg(Msg::PlaceRoot), "/"});
  // If this cannot be opened the text stays empty, and the menu offers just home and root.
  std::ifstream in("/proc/self/mounts");
  std::ostringstream text;
  text << in.rdbuf();
  for (const std::string& p : parseMounts(text.str()))
    if (p != "/") out.push_back({msg(Msg::PlaceMount), p});
  return out;
}

}  // namespace lv
