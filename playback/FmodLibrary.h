// FmodLibrary.h: the table through which the plugin calls the sound library.
//
// Every entry of the table is always callable. Until a library is installed each entry is a
// stub that returns FMOD_ERR_PLUGIN_MISSING and touches no out-value.
#pragma once

#include "fmod.h"

// The current table. Install the table before starting threads that call through it.
const FMOD_API& Fmod();

// Replaces the table by Api; a null entry of Api stays a stub.
void FmodInstall(const FMOD_API& Api);
// Back to the stubs.
void FmodUninstall();
