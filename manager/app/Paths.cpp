// Paths.cpp: plugins folder look-up, the language choice and shell quoting.
#include "app/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ui/HostMessages.h"
#include "ui/LanguageFile.h"
#include "ui/Services.h"

#ifndef LIROVANTO_INSTALLED_PLUGINS
// A build can define this and the two paths below itself; these values apply only when it does
// not. The relative ones must stay string literals, because the code joins them to "/" by placing
// the literals side by side.
#define LIROVANTO_INSTALLED_PLUGINS "/usr/local/lib/lirovanto/plugins"
#endif
#ifndef LIROVANTO_RELATIVE_HELP
#define LIROVANTO_RELATIVE_HELP "../share/lirovanto"
#endif
#ifndef LIROVANTO_RELATIVE_PLUGINS
#define LIROVANTO_RELATIVE_PLUGINS "../lib/lirovanto/plugins"
#endif

namespace lv {
namespace {

bool isDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Asks the kernel for the running program's path, so the result does not depend on the current
// folder or on how the program was started. readlink adds no terminating zero, hence the length n.
// An empty result makes the callers skip the places beside the program.
std::string executableFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string findPluginsFolder(const std::string& option) {
  // Returned without a check, so a mistyped folder is not silently replaced by one of the others.
  if (!option.empty()) return option;
  std::string exe = executableFolder();
  if (!exe.empty()) {
    if (isDir(exe + "/plugins")) return exe + "/plugins";
    if (isDir(exe + "/" LIROVANTO_RELATIVE_PLUGINS)) return exe + "/" LIROVANTO_RELATIVE_PLUGINS;
  }
  if (isDir(LIROVANTO_INSTALLED_PLUGINS)) return LIROVANTO_INSTALLED_PLUGINS;
  return {};
}

// lirovanto.LANGUAGE.EXTENSION (English when the language has none) beside the program, else
// in the installed share folder; "" when there is none.
std::string hostDataFile(const std::string& language, const std::string& extension) {
  std::string exe = executableFolder();
  // Language counts before place: for "ru", the Russian file in the share folder is taken before
  // an English one beside the program.
  for (const std::string& lang : {language, std::string("en")}) {
    std::string name = "lirovanto." + lang + "." + extension;
    for (const std::string& dir : {exe, exe + "/" LIROVANTO_RELATIVE_HELP})
      if (!exe.empty() && isFile(dir + "/" + name)) return dir + "/" + name;
  }
  return {};
}

std::string hostHelpFile(const std::string& language) { return hostDataFile(language, "hlp"); }

std::string hostLanguageFile(const std::string& language) { return hostDataFile(language, "lng"); }

std::string applyLanguage(const std::string& setting) {
  const std::string language = chooseLanguage(setting);
  uiSetLanguage(language);
  std::vector<std::string> messages;
  const std::string file = hostLanguageFile(language);
  try {
    if (!file.empty()) messages = readLanguageFile(file);
  } catch (const std::exception&) {
    // An unreadable file leaves the built-in English.
  }
  // Called even when no file was found or reading threw; the list is then still empty.
  setHostMessages(messages);
  return language;
}

std::string chooseLanguage(const std::string& setting) {
  if (setting == "ru" || setting == "en") return setting;
  // The first variable that is set and not empty decides alone; the later ones are not asked,
  // whatever language it names.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return languageFromLocale(v);
  }
  return "en";
}

std::string shellQuote(const std::string& text) {
  // Bytes from 0x80 up count as plain, so UTF-8 names stay readable without quotes. The parameter
  // is unsigned because a signed char would make those bytes negative.
  const auto plain = [](unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') ||
           std::string_view("@%+=:,./-_").find(static_cast<char>(c)) != std::string_view::npos;
  };
  // Empty text must go on to the quotes: it becomes '', which the shell keeps as an argument,
  // while nothing at all would drop the word.
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace lv
