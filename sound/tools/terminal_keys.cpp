// terminal_keys.cpp: the terminal's mode taken and given back, from the program and from
// signal handlers (everything a handler calls here is async-signal-safe), and keys read.
#include "terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace lirovanto::play {
namespace {

volatile std::sig_atomic_t quitBy = 0;
volatile std::sig_atomic_t redrawAsked = 0;

// The terminal in standard input. `saved` is written once, before `wanted` is set; the
// handlers only read it.
struct Terminal {
  termios saved{};
  volatile std::sig_atomic_t wanted = 0;  // a KeyInput reads keys
  volatile std::sig_atomic_t taken = 0;   // the terminal is in our mode now
};
Terminal terminal;

bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Our mode: characters as they are typed, not echoed; Ctrl+C and the like still signal.
void takeTerminal() {
  if (!terminal.wanted || terminal.taken || !inForeground()) return;
  termios keys = terminal.saved;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0) terminal.taken = 1;
}

// SIGTTOU is held off meanwhile: a process stopped with SIGSTOP and sent on in the background
// still gives the mode back instead of being stopped again.
void giveTerminalBack() {
  if (!terminal.taken) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  terminal.taken = 0;
}

void handle(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void onQuit(int signal) { quitBy = signal; }

void onWindowChange(int) { redrawAsked = 1; }

void onContinue(int) {
  const int savedErrno = errno;
  takeTerminal();
  redrawAsked = 1;
  errno = savedErrno;
}

void onStop(int) {
  const int savedErrno = errno;
  giveTerminalBack();
  handle(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here; SIGCONT takes the terminal again
  handle(SIGTSTP, onStop);
  errno = savedErrno;
}

// Installed with SA_RESETHAND: once the mode is back, the signal, raised again or met again at
// the faulting instruction, takes its default action.
void onFatal(int signal) {
  giveTerminalBack();
  raise(signal);
}

void giveBackAtExit() { giveTerminalBack(); }

}  // namespace

void installSignalHandlers() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) handle(signal, onQuit);
  handle(SIGTSTP, onStop);
  handle(SIGCONT, onContinue);
  handle(SIGWINCH, onWindowChange);
  for (const int signal : {SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    handle(signal, onFatal, SA_RESETHAND);
  }
}

int quitSignal() noexcept { return quitBy; }

bool takeRedrawRequest() noexcept {
  if (!redrawAsked) return false;
  redrawAsked = 0;
  return true;
}

void endBySignal(int signal) {
  giveTerminalBack();
  handle(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  std::_Exit(128 + signal);  // a signal whose default is not to end the program
}

KeyInput::KeyInput() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &terminal.saved) != 0) return;
  static const bool registered = std::atexit(giveBackAtExit) == 0;
  (void)registered;
  terminal.wanted = 1;
  active_ = true;
  takeTerminal();
}

KeyInput::~KeyInput() {
  terminal.wanted = 0;
  giveTerminalBack();
}

std::optional<char> KeyInput::wait(std::chrono::milliseconds timeout) {
  const int ms = static_cast<int>(timeout.count());
  if (!active_ || !inForeground()) {  // in the background a read would stop the program
    poll(nullptr, 0, ms);
    return std::nullopt;
  }
  takeTerminal();
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, ms) <= 0) return std::nullopt;
  char key = 0;
  const ssize_t got = read(STDIN_FILENO, &key, 1);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return std::nullopt;
  if (got != 1) {  // the terminal hung up
    active_ = false;
    return std::nullopt;
  }
  if (key != '\x1b') return key;
  char rest[32];
  while (poll(&input, 1, 0) > 0 && read(STDIN_FILENO, rest, sizeof rest) > 0) {}
  return std::nullopt;
}

}  // namespace lirovanto::play
