// FmodLibrary.h: the table through which the plugin calls the sound library, and the loading
// of that library from its own shared object.
//
// Every entry of the table is always callable. Until a library is installed each entry is a
// stub that returns FMOD_ERR_PLUGIN_MISSING and touches no out-value.
#pragma once

#include <string>

#include "fmod.h"

// The current table. Install the table before starting threads that call through it.
const FMOD_API& Fmod();

// Replaces the table by Api; a null entry of Api stays a stub.
void FmodInstall(const FMOD_API& Api);
// Back to the stubs.
void FmodUninstall();

// Loads FMOD_LIBRARY_NAME from the folder that holds the plugin's own code, else through the
// loader's search path, and installs its calls. False when no library could be loaded; then
// Error tells why and the stubs stay.
bool FmodLoad(std::string& Error);
// Back to the stubs, and the library loaded by FmodLoad is unloaded.
void FmodUnload();
