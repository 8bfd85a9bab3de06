// library.cpp: the shared library's own translation unit. Its content comes from the static
// core, linked whole; the version script keeps only the 18 API calls visible.
#include "fmod.h"
