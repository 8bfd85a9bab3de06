// TerminalRescue.cpp: the fatal-signal handler. Everything it touches is set up before it is
// armed, and it calls only async-signal-safe functions (write, tcsetattr, raise).
#include "screen/TerminalRescue.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace lv {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,  SIGABRT, SIGQUIT, SIGTRAP, SIGSYS,
                            SIGINT,  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

char gReset[512];
size_t gResetLength = 0;
int gFd = -1;
termios gMode{};
bool gHaveMode = false;
std::atomic<bool> gArmed{false};
struct sigaction gOld[kCount];
bool gInstalled[kCount] = {};
// A stack of its own for the handler, so that a crash that ran out of the main thread's stack
// still gives the terminal back.
alignas(16) char gAltStack[64 * 1024];

extern "C" void onFatalSignal(int sig) {
  const int saved = errno;
  if (gArmed.exchange(false)) {
    for (size_t done = 0; done < gResetLength;) {
      const ssize_t n = ::write(gFd, gReset + done, gResetLength - done);
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) done += static_cast<size_t>(n);
    }
    if (gHaveMode) ::tcsetattr(gFd, TCSANOW, &gMode);
  }
  errno = saved;
  // The handler is reset to the default (SA_RESETHAND) and the signal blocked while it runs:
  // raised again, it ends the program as soon as the handler returns.
  ::raise(sig);
}

}  // namespace

void armTerminalRescue(int Fd, const std::string& Reset, const termios* Mode) {
  gResetLength = std::min(Reset.size(), sizeof gReset);
  std::memcpy(gReset, Reset.data(), gResetLength);
  gFd = Fd;
  gHaveMode = Mode != nullptr;
  if (Mode != nullptr) gMode = *Mode;
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof gAltStack;
  ::sigaltstack(&stack, nullptr);
  for (int i = 0; i < kCount; ++i) {
    struct sigaction current {};
    gInstalled[i] = false;
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    gInstalled[i] = ::sigaction(kSignals[i], &sa, &gOld[i]) == 0;
  }
  gArmed = true;
}

void disarmTerminalRescue() {
  gArmed = false;
  for (int i = 0; i < kCount; ++i) {
    if (gInstalled[i]) ::sigaction(kSignals[i], &gOld[i], nullptr);
    gInstalled[i] = false;
  }
}

}  // namespace lv
