// KeyDecoder.h: terminal input bytes to host key codes and mouse events.
//
// Understands UTF-8 text, control characters (Ctrl+letter), ESC prefixes (Alt), the CSI and SS3
// sequences of xterm, tmux, the Linux console and rxvt (arrows, editing keys, F1-F12, modifiers,
// the application keypad), SGR and X10 mouse reports. A lone ESC becomes KEY_ESC once no further
// byte follows within the timeout given to flushPending().
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "screen/Input.h"

namespace lv {

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // Feeds bytes read at time `now`; returns the complete events.
  std::vector<InputEvent> feed(std::string_view bytes, Clock::time_point now = Clock::now());
  // Bytes that could start a longer sequence wait here; after the caller saw no input for a
  // while it calls flushPending to turn them into keys (ESC, Alt+...).
  std::vector<InputEvent> flushPending();
  bool hasPending() const { return !pending_.empty(); }

 private:
  // Tries to decode one event at the start of pending_; returns the bytes used, 0 when more
  // bytes are needed.
  size_t decodeOne(std::string_view s, bool final, std::vector<InputEvent>& out);
  void emitMouse(MouseInput m, std::vector<InputEvent>& out);

  std::string pending_;
  Clock::time_point now_{};
  Clock::time_point lastPress_{};
  int lastPressX_ = -1, lastPressY_ = -1, lastPressButton_ = -1;
};

}  // namespace lv
