// PluginHost.cpp: loading the plugins folder and the plugin lifecycle.
#include "plugins/PluginHost.h"

#include <algorithm>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>

#include "plugins/ServiceTable.h"
#include "ui/HostMessages.h"
#include "ui/Services.h"

namespace lv {
namespace {

// Atomic because services read it from any thread.
std::atomic<PluginHost*> gCurrent{nullptr};

// readdir promises no order, so sorting keeps load order and plugin numbers the same from run to
// run. A folder that cannot be opened gives an empty list.
std::vector<std::string> sortedEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool isDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The length test comes first, otherwise the subtraction would wrap round for a short name.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

PluginHost::PluginHost() {
  PluginHost* none = nullptr;
  // Only the first host becomes the current one; a further host leaves it in place.
  gCurrent.compare_exchange_strong(none, this);
}

PluginHost::~PluginHost() {
  // ExitFAR may still use the services, so the host stays reachable until it is done. The
  // libraries are unloaded last.
  exitAll();
  PluginHost* self = this;
  gCurrent.compare_exchange_strong(self, nullptr);
  plugins_.clear();
}

PluginHost* PluginHost::current() { return gCurrent.load(); }

std::vector<std::string> PluginHost::loadFolder(const std::string& dir,
                                                const std::string& language) {
  std::vector<std::string> errors;
  // Services read the list without a lock, so it must not grow once plugins run.
  if (started_) {
    errors.push_back("plugins can only be loaded before they start");
    return errors;
  }
  if (!isDir(dir)) {
    errors.push_back(msgf(Msg::PluginsFolderMissing, {dir}));
    return errors;
  }
  for (const std::string& sub : sortedEntries(dir)) {
    std::string folder = dir + "/" + sub;
    if (!isDir(folder)) continue;
    for (const std::string& file : sortedEntries(folder)) {
      // Plugins are "Name.so"; "libName.so" beside them are libraries a plugin loads itself.
      if (!endsWith(file, ".so") || file.starts_with("lib")) continue;
      std::string path = folder + "/" + file;
      try {
        // The number is the module's index in plugins_, which byNumber() relies on. A plugin that
        // fails to load uses none up: after two good ones and a failure, the next still gets 2.
        auto module = std::make_unique<PluginModule>(path, static_cast<int32_t>(plugins_.size()));
        // A bad language file is reported, but the plugin is kept and its messages are empty.
        try {
          module->loadMessages(language);
        } catch (const std::exception& e) {
          errors.push_back(sub + "/" + file + ": " + e.what());
        }
        fillServices(module->startupInfo());
        // Done before the move, which leaves `module` null.
        uiRegisterPlugin(module->number(), module->path());
        plugins_.push_back(std::move(module));
      } catch (const std::exception& e) {
        errors.push_back(sub + "/" + file + ": " + e.what());
      }
    }
  }
  return errors;
}

void PluginHost::startAll() {
  // The exchange lets one call through, so no plugin is started twice.
  if (started_.exchange(true)) return;
  for (auto& p : plugins_) p->exports().SetStartupInfo(&p->startupInfo());
}

void PluginHost::exitAll() {
  // Before the start this returns without setting exited_, so a later start and exit still work.
  // The flag is set before the first ExitFAR, which stops global keys from then on.
  if (!started_ || exited_.exchange(true)) return;
  for (auto& p : plugins_)
    if (p->exports().ExitFAR) p->exports().ExitFAR();
}

bool PluginHost::pressGlobalKey(int key, int windowType) {
  if (!started_ || exited_ || !GlobalKeys::appliesTo(windowType)) return false;
  std::optional<GlobalKeys::Action> action = globalKeys_.find(key);
  if (!action) return false;
  // find() has released its lock by now, so the action may bind keys itself.
  action->proc(action->id, action->param);
  return true;
}

PluginModule* PluginHost::byNumber(int32_t number) const {
  if (number < 0 || static_cast<size_t>(number) >= plugins_.size()) return nullptr;
  return plugins_[static_cast<size_t>(number)].get();
}

}  // namespace lv
