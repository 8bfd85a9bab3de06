// Caught.h: the one catch-all of the plugin's entry points and callbacks. Nothing may cross
// into the host, but what was caught goes to the trace instead of vanishing.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "Trace.h"

// Call inside a catch (...) block: writes one note naming Where and what was thrown.
inline void TraceCaught(std::string_view Where) noexcept {
  try {
    std::string what = "an exception of unknown type";
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {}
    TraceLog(std::string(Where) + " caught " + what, trDebugNoHeader, "", 128);
  } catch (...) {}
}
