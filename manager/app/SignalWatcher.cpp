// SignalWatcher.cpp: a self-pipe between the signal handler and the watcher thread.
#include "app/SignalWatcher.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace lv {
namespace {

// Carries a signal from the handler to an ordinary thread, where any code may run. The handler
// does no more than write the signal number as one byte into a pipe; the thread polls the pipe and
// passes that number to the callback. The destructor puts the default handlers back, then wakes
// the thread and joins it.
int gPipe[2] = {-1, -1};

extern "C" void onTermSignal(int sig) {
  unsigned char b = static_cast<unsigned char>(sig);
  ssize_t n = ::write(gPipe[1], &b, 1);
  (void)n;
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = onTermSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  thread_ = std::thread([this] {
    for (;;) {
      pollfd p{gPipe[0], POLLIN, 0};
      if (::poll(&p, 1, -1) < 0) continue;
      unsigned char b = 0;
      if (::read(gPipe[0], &b, 1) != 1) continue;
      if (b == 0) return;  // the destructor's stop byte
      if (onSignal_) onSignal_(b);
    }
  });
}

SignalWatcher::~SignalWatcher() {
  // Without a thread pipe2 had failed, so no handler was installed and there is nothing to undo.
  if (!thread_.joinable()) return;
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGHUP, SIG_DFL);
  unsigned char stop = 0;
  ssize_t n = ::write(gPipe[1], &stop, 1);
  (void)n;
  // The thread polls the pipe until it has read the zero, so the descriptors are closed only after
  // the join.
  thread_.join();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace lv
