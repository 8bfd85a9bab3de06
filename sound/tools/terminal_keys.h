// terminal_keys.h: keys read one at a time from the terminal in standard input (no echo, no
// waiting for Enter), and the signals of lirovanto-play. The terminal gets its own mode back on
// every way out: a normal end, exit(), a signal that ends the program, and a stop (Ctrl+Z)
// until the program goes on in the foreground.
#pragma once

#include <chrono>
#include <optional>

namespace lirovanto::play {

// Installs the handlers. SIGINT, SIGTERM and SIGHUP ask the program to end (quitSignal());
// SIGTSTP gives the terminal its mode back before the stop; SIGCONT takes it again and, like
// SIGWINCH, asks for a redraw; the signals that end a program at once (SIGQUIT, SIGPIPE,
// faults, SIGABRT) give the terminal its mode back, then end the program as they would have.
void installSignalHandlers();
// The signal that asked the program to end, or 0.
int quitSignal() noexcept;
// Whether the program went on after a stop, or its window changed size, since last asked.
bool takeRedrawRequest() noexcept;
// Ends the program by `signal` as the signal's default action would, once the caller has
// cleaned up (so that a shell sees how it ended).
[[noreturn]] void endBySignal(int signal);

class KeyInput {
 public:
  // Reads keys when standard input is a terminal; the terminal's mode is changed while this
  // process runs in its foreground. Otherwise reads nothing. One at a time.
  KeyInput();
  ~KeyInput();
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  bool active() const noexcept { return active_; }
  // Waits up to `timeout` for a key (returns sooner when a signal comes): the key, or nothing.
  // Escape sequences (arrows, function keys) are read and dropped whole.
  std::optional<char> wait(std::chrono::milliseconds timeout);

 private:
  bool active_ = false;
};

}  // namespace lirovanto::play
