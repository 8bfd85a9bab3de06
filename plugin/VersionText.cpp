// VersionText.cpp: GetVersionText, the plugin's lines for the host's --version: the SQLite the
// registry uses and what the sound library finds where it runs.
#include <string>

#include "Plugin.h"
#include "plugin/core/FmodLibrary.h"
#include "registry/registry.h"

namespace {

// The sound library's own lines; it is loaded for the question when the player has not loaded
// it, and let go again afterwards.
std::string SoundLibraryText() {
  char info[1024];
  FMOD_RESULT result = Fmod().FMOD_Library_GetRuntimeInfo(info, sizeof info);
  if (result != FMOD_ERR_PLUGIN_MISSING) return result == FMOD_OK ? info : "";
  std::string error;
  if (!FmodLoad(error)) return "sound library: " + error + "\n";
  result = Fmod().FMOD_Library_GetRuntimeInfo(info, sizeof info);
  FmodUnload();
  return result == FMOD_OK ? info : "";
}

}  // namespace

extern "C" const char* GetVersionText() {
  static std::string text;
  text = "SQLite: " + lirovanto::registry::sqlite_version() + "\n" + SoundLibraryText();
  return text.c_str();
}
