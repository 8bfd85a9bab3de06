// MessageBox.h: message boxes (the Message service and the host's own questions), built on the
// dialog engine.
#pragma once

#include <string>
#include <vector>

namespace lv {

struct MessageBoxSetup {
  std::string title;
  std::vector<std::string> lines;    // control characters show as glyphs; long lines wrap
  std::vector<std::string> buttons;  // none: one "OK" button
  bool warning = false;
  bool leftAlign = false;
  std::string helpTopic;
  int32_t pluginNumber = -1;
};

// Shows the box modally on the calling thread (any thread); returns the index of the chosen
// button, or -1 on Esc or when no UI runs.
int messageBox(const MessageBoxSetup& setup);

}  // namespace lv
