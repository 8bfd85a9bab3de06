// SoundLibrary.cpp: loads liblirovanto-sound.so from the build tree by its full path. Loading
// by path does not depend on the run path of the caller, which sanitizer runtimes change.
#include "SoundLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

const FMOD_API* SoundLibraryApi() {
  static const FMOD_API* const api = []() -> const FMOD_API* {
    void* library = dlopen(LIROVANTO_SOUND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      ADD_FAILURE() << "cannot load " << LIROVANTO_SOUND_LIBRARY << ": " << dlerror();
      return nullptr;
    }
    static FMOD_API table{};
#define RESOLVE_ENTRY(name, params) \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(library, #name));
    FMOD_API_CALLS(RESOLVE_ENTRY)
#undef RESOLVE_ENTRY
    return &table;
  }();
  return api;
}
