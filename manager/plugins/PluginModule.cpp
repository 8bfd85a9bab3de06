// PluginModule.cpp: dlopen, the entry point check, messages and plugin information.
#include "plugins/PluginModule.h"

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

#include "ui/HostMessages.h"
#include "ui/LanguageFile.h"

namespace lv {
namespace {

template <class Fn>
void resolve(void* handle, const char* symbol, Fn& out) {
  void* p = ::dlsym(handle, symbol);
  // A missing symbol gives null, which is how the rest of the program tells that a plugin lacks an
  // entry point.
  out = reinterpret_cast<Fn>(p);
}

std::string copyString(const char* s) { return s ? std::string(s) : std::string(); }

std::vector<std::string> copyStrings(const char* const* strings, int32_t count) {
  std::vector<std::string> out;
  if (!strings || count <= 0) return out;
  count = std::min(count, 256);  // a plugin's menu, not a data dump
  // A null string becomes an empty one instead of being dropped, so positions still match the
  // plugin's own menu indexes.
  for (int32_t i = 0; i < count; ++i) out.push_back(copyString(strings[i]));
  return out;
}

}  // namespace

PluginModule::PluginModule(const std::string& path, int32_t number) : path_(path), number_(number) {
  size_t slash = path.rfind('/');
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  // "/p/arc/arc.so" ends up as "arc". A name that only starts with a dot is left whole.
  if (size_t dot = name_.rfind('.'); dot != std::string::npos && dot > 0) name_.resize(dot);

  ::dlerror();
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a later call.
  // RTLD_LOCAL keeps equally named symbols of different plugins apart.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // Reading the error text also clears it, so it is fetched once and kept.
    const char* e = ::dlerror();
    throw std::runtime_error(e ? e : "cannot load the shared object");
  }
// The name serves twice, as the symbol to look up and as the field that receives it, so the two
// cannot drift apart.
#define LV_RESOLVE_EXPORT(Result, Name, Params) resolve(handle_, #Name, exports_.Name);
  PLUGIN_ENTRY_POINTS(LV_RESOLVE_EXPORT)
  PLUGIN_EXTENSION_ENTRY_POINTS(LV_RESOLVE_EXPORT)
#undef LV_RESOLVE_EXPORT

  std::string missing;
  if (!exports_.SetStartupInfo) missing += " SetStartupInfo";
  if (!exports_.GetPluginInfo) missing += " GetPluginInfo";
  // A panel needs both halves of the item protocol, or none.
  if ((exports_.GetFindData != nullptr) != (exports_.FreeFindData != nullptr))
    missing += exports_.GetFindData ? " FreeFindData" : " GetFindData";
  if (exports_.OpenPlugin && !exports_.GetFindData) missing += " GetFindData";
  // All missing names are gathered first, so one message lists them together. The library is
  // closed by hand because a constructor that throws never reaches its destructor.
  if (!missing.empty()) {
    ::dlclose(handle_);
    handle_ = nullptr;
    throw std::runtime_error(msgf(Msg::NotAPlugin, {missing}));
  }

  startupInfo_.StructSize = sizeof(TPluginStartupInfo);
  // A path longer than the field is cut and still ends with a zero.
  std::snprintf(startupInfo_.ModuleName, sizeof startupInfo_.ModuleName, "%s", path_.c_str());
  startupInfo_.ModuleNumber = number_;
}

// Function pointers in exports_ and anything that points into the library are dead after this.
PluginModule::~PluginModule() {
  if (handle_) ::dlclose(handle_);
}

void PluginModule::loadMessages(const std::string& language) {
  std::string file = languageFileForModule(path_, language);
  // Without a language file the list stays empty and message() answers "" for each id.
  if (file.empty()) return;
  messages_ = readLanguageFile(file);
}

// The pointer leads into messages_, so it holds until loadMessages() runs again or the module
// goes.
const char* PluginModule::message(int32_t id) const noexcept {
  if (id < 0 || static_cast<size_t>(id) >= messages_.size()) return "";
  return messages_[static_cast<size_t>(id)].c_str();
}

PluginInfoCopy PluginModule::queryInfo() const {
  PluginInfoCopy copy;
  if (!exports_.GetPluginInfo) return copy;
  TPluginInfo info;
  // Fields a plugin does not fill in stay null or 0 and come out as empty lists.
  std::memset(&info, 0, sizeof info);
  info.StructSize = sizeof info;
  exports_.GetPluginInfo(&info);
  copy.flags = info.Flags;
  copy.diskMenu = copyStrings(info.DiskMenuStrings, info.DiskMenuStringsNumber);
  copy.pluginsMenu = copyStrings(info.PluginMenuStrings, info.PluginMenuStringsNumber);
  std::string prefixes = copyString(info.CommandPrefix);
  size_t start = 0;
  // Empty parts are skipped: "arc::zip" gives "arc" and "zip". The end of the text acts as a last
  // colon, and stepping past it ends the loop, also for an empty string.
  while (start <= prefixes.size()) {
    size_t colon = prefixes.find(':', start);
    if (colon == std::string::npos) colon = prefixes.size();
    if (colon > start) copy.prefixes.push_back(prefixes.substr(start, colon - start));
    start = colon + 1;
  }
  return copy;
}

}  // namespace lv
