// FmodLibrary.cpp: the sound library's call table, its stubs and the loading of the library.
#include "plugin/core/FmodLibrary.h"

#include <dlfcn.h>

namespace {

// A stub for one call: same signature, unnamed parameters, no effect.
template <typename F>
struct TFmodStub;

template <typename... Args>
struct TFmodStub<FMOD_RESULT (*)(Args...)> {
  static FMOD_RESULT Call(Args...) { return FMOD_ERR_PLUGIN_MISSING; }
};

#define FMOD_STUB_ENTRY(name, params) TFmodStub<decltype(FMOD_API::name)>::Call,
const FMOD_API StubApi = {FMOD_API_ALL_CALLS(FMOD_STUB_ENTRY)};
#undef FMOD_STUB_ENTRY

FMOD_API CurrentApi = StubApi;
void* LibraryHandle = nullptr;

// The folder (with its trailing '/') of the shared object that holds this code: the plugin's
// module, or the program the plugin's code is linked into. Empty when it cannot be told.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const std::string file = info.dli_fname;
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string LastDlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown loader error";
}

}  // namespace

const FMOD_API& Fmod() { return CurrentApi; }

void FmodInstall(const FMOD_API& Api) {
#define FMOD_INSTALL_ENTRY(name, params) \
  CurrentApi.name = Api.name != nullptr ? Api.name : StubApi.name;
  FMOD_API_ALL_CALLS(FMOD_INSTALL_ENTRY)
#undef FMOD_INSTALL_ENTRY
}

void FmodUninstall() { CurrentApi = StubApi; }

bool FmodLoad(std::string& Error) {
  FmodUnload();
  const std::string folder = OwnFolder();
  void* handle = nullptr;
  if (!folder.empty()) {
    handle = dlopen((folder + FMOD_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) Error = LastDlError();
  }
  if (handle == nullptr) {
    handle = dlopen(FMOD_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      Error += (Error.empty() ? "" : "; ") + LastDlError();
      return false;
    }
  }
  FMOD_API api{};
  std::string missing;
#define FMOD_RESOLVE_ENTRY(name, params)                                 \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name)); \
  if (api.name == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  FMOD_API_ALL_CALLS(FMOD_RESOLVE_ENTRY)
#undef FMOD_RESOLVE_ENTRY
  if (!missing.empty()) {
    dlclose(handle);
    Error = std::string(FMOD_LIBRARY_NAME) + " lacks " + missing;
    return false;
  }
  LibraryHandle = handle;
  FmodInstall(api);
  Error.clear();
  return true;
}

void FmodUnload() {
  FmodUninstall();
  if (LibraryHandle != nullptr) {
    dlclose(LibraryHandle);
    LibraryHandle = nullptr;
  }
}
