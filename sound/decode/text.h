// text.h: turns tag bytes of unknown encoding into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace lirovanto::sound {

// Valid UTF-8 is kept as it is; anything else is read as Latin-1 and converted.
std::string toUtf8(std::string_view text);

}  // namespace lirovanto::sound
