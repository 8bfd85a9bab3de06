// Input.h: the input events of the host: keys (codes of host/FarKeys.h), mouse and resize.
#pragma once

#include <cstdint>

namespace lv {

struct MouseInput {
  enum class Action : uint8_t { Press, Release, DoubleClick, Move, WheelUp, WheelDown };
  Action action = Action::Press;
  int x = 0;  // absolute screen cell
  int y = 0;
  int button = 0;     // 0 left, 1 middle, 2 right
  int modifiers = 0;  // KEY_CTRL, KEY_ALT, KEY_SHIFT bits
};

struct InputEvent {
  enum class Kind : uint8_t { Key, Mouse, Resize };
  Kind kind = Kind::Key;
  int key = 0;  // Kind::Key: a host key code (KEY_* of FarKeys.h, or a Unicode code point)
  MouseInput mouse;
  int width = 0;  // Kind::Resize: the new screen size
  int height = 0;

  static InputEvent keyEvent(int k) {
    InputEvent e;
    e.key = k;
    return e;
  }
  static InputEvent mouseEvent(const MouseInput& m) {
    InputEvent e;
    e.kind = Kind::Mouse;
    e.mouse = m;
    return e;
  }
  static InputEvent resizeEvent(int w, int h) {
    InputEvent e;
    e.kind = Kind::Resize;
    e.width = w;
    e.height = h;
    return e;
  }
};

}  // namespace lv
