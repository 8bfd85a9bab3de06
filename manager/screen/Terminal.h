// Terminal.h: the real terminal through ncursesw: output back end and input from the tty.
//
// Opens the controlling terminal (/dev/tty) itself, so the process's standard output can point
// elsewhere while the screen is up. Colour attributes map to curses colours (red and blue bits
// swap); 16 colours when the terminal has them, bold for bright foregrounds otherwise.
#pragma once

#include <memory>
#include <stdexcept>

#include "screen/Backend.h"

namespace lv {

class Terminal {
 public:
  // Throws std::runtime_error when there is no usable terminal.
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  OutputBackend& output();
  InputBackend& input();

  // Gives the terminal back (for a child program) and takes it again. Call with the screen
  // lock held (Screen::withBackend) or while no flush can run.
  void suspend();
  void resume();

  // The curses library in use, such as "ncurses 6.4.20221231".
  static const char* libraryVersion();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lv
