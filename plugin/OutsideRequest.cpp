// OutsideRequest.cpp: what became of the boxes of a request from outside.
#include "plugin/OutsideRequest.h"

#include <chrono>

#include "playback/StatusNotice.h"
#include "plugin/core/PlayerState.h"
#include "trace/Trace.h"

std::string TOutsideRequest::Finish() {
  std::string text = Catcher_.Text();
  if (!text.empty()) {
    TraceLog("Answered a request with: " + text, trDebugNoHeader, "", 128);
    // Longer than a note of the user's own keys: the user at the terminal did not ask.
    ShowStatusNotice(text, std::chrono::seconds(10));
    PlayerWakeMonitor();  // an idle monitor draws the line only when woken
  }
  return text;
}
