// FmodLibrary.cpp: the sound library's call table and its stubs.
#include "playback/FmodLibrary.h"

namespace {

// A stub for one call: same signature, unnamed parameters, no effect.
template <typename F>
struct TFmodStub;

template <typename... Args>
struct TFmodStub<FMOD_RESULT (*)(Args...)> {
  static FMOD_RESULT Call(Args...) { return FMOD_ERR_PLUGIN_MISSING; }
};

#define FMOD_STUB_ENTRY(name, params) TFmodStub<decltype(FMOD_API::name)>::Call,
const FMOD_API StubApi = {FMOD_API_CALLS(FMOD_STUB_ENTRY)};
#undef FMOD_STUB_ENTRY

FMOD_API CurrentApi = StubApi;

}  // namespace

const FMOD_API& Fmod() { return CurrentApi; }

void FmodInstall(const FMOD_API& Api) {
#define FMOD_INSTALL_ENTRY(name, params) \
  CurrentApi.name = Api.name != nullptr ? Api.name : StubApi.name;
  FMOD_API_CALLS(FMOD_INSTALL_ENTRY)
#undef FMOD_INSTALL_ENTRY
}

void FmodUninstall() { CurrentApi = StubApi; }
