// tracker_module.h: a tracker module written byte by byte, for tests that need one (no encoder
// makes them).
#pragma once

#include <string>

namespace lirovanto::sound::testing {

// A minimal four-channel module with the given title and one looped note (about 7.7 s).
std::string trackerModule(const std::string& title);

}  // namespace lirovanto::sound::testing
