// TraceText.h: printf-style formatting for the texts of the playlist's trace records.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Plugin.h"

// Format filled with the arguments, of any length.
__attribute__((format(printf, 1, 2))) inline std::string TraceText(const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  va_list copy;
  va_copy(copy, args);
  char small[128];
  const int length = std::vsnprintf(small, sizeof small, Format, args);
  va_end(args);
  std::string text;
  if (length < 0) {
    va_end(copy);
    return text;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, Format, copy);
  }
  va_end(copy);
  return text;
}

// A panel handle as the trace shows it: "$" and eight upper-case hexadecimal digits.
inline std::string HandleText(HANDLE32 Handle) { return TraceText("$%08X", Handle); }
