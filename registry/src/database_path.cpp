// database_path.cpp: where the registry file lives, and which SQLite keeps it.
#include "registry.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>

namespace lirovanto::registry {

// Reports the SQLite version and works out the registry file's path from the environment, afresh
// on each call, so a changed variable takes effect at the next key opened.
std::string sqlite_version() { return sqlite3_libversion(); }

std::string database_path() {
  if (const char* file = std::getenv("LIROVANTO_REGISTRY"); file != nullptr && *file != '\0') {
    return file;
  }
  std::string config;
  // A relative or empty XDG_CONFIG_HOME is passed over in favour of the home folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      const passwd* entry = ::getpwuid(::getuid());
      home = entry != nullptr ? entry->pw_dir : "/";
    }
    config = std::string(home) + "/.config";
  }
  // Avoids a doubled slash: "/tmp/cfg/" gives "/tmp/cfg/lirovanto/registry.db".
  if (!config.empty() && config.back() == '/') config.pop_back();
  return config + "/lirovanto/registry.db";
}

}  // namespace lirovanto::registry
