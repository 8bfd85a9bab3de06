// SoundLibrary.h: the real sound library for the playlist tests, loaded once by its full path
// and kept for the whole test program.
#pragma once

#include "fmod.h"

// The library's calls; null (with a test failure) when it cannot be loaded.
const FMOD_API* SoundLibraryApi();
