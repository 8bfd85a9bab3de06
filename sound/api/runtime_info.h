// runtime_info.h: what the library finds where it runs, as text for a program's --version.
#pragma once

#include <string>

namespace lirovanto::sound {

// Lines of "what: detail": the automatic outputs that open now, and the versions of the FFmpeg
// and Vorbis libraries loaded. Each line ends with '\n'.
std::string runtimeInfo();

}  // namespace lirovanto::sound
