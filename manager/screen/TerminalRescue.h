// TerminalRescue.h: gives the terminal back when the program dies of a signal it does not
// handle (a crash, an abort, a kill -QUIT): mouse reporting off, the main screen back, the
// cursor shown and the tty's own mode, before the signal's default action ends the program.
#pragma once

#include <termios.h>

#include <string>

namespace lv {

// Installs the handlers for the fatal signals that have none yet (a sanitizer's stays). On
// such a signal, Reset is written to Fd with write(2), Mode set on it with tcsetattr, and the
// signal raised again with its default action. One terminal at a time.
void armTerminalRescue(int Fd, const std::string& Reset, const termios* Mode);
// Puts the handlers back as they were before.
void disarmTerminalRescue();

}  // namespace lv
