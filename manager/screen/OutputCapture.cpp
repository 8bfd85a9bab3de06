// OutputCapture.cpp: a pipe in place of fd 1 (and 2), drained by a reader thread.
#include "screen/OutputCapture.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lv {

// Puts a pipe in place of fd 1, and of fd 2 if asked, while a reader thread collects the last
// bytes written. The constructor saves the descriptors, redirects them and starts the thread; the
// destructor goes the other way. pause() and resume() only switch the descriptors, and the thread
// keeps running.
struct OutputCapture::Impl {
  bool captureStderr = false;
  size_t limit = 0;
  int savedOut = -1, savedErr = -1;
  int pipeFds[2] = {-1, -1};
  int stopPipe[2] = {-1, -1};
  std::thread reader;
  // mutex guards text and paused.
  mutable std::mutex mutex;
  std::string text;
  bool paused = false;

  void redirect() {
    // Text still buffered by stdio must leave before the swap, or it would end up at the new
    // target.
    std::fflush(stdout);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    if (captureStderr) {
      std::fflush(stderr);
      ::dup2(pipeFds[1], STDERR_FILENO);
    }
  }
  void restore() {
    std::fflush(stdout);
    ::dup2(savedOut, STDOUT_FILENO);
    if (captureStderr) {
      std::fflush(stderr);
      ::dup2(savedErr, STDERR_FILENO);
    }
  }
  void run() {
    char buf[4096];
    for (;;) {
      pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n > 0) {
          std::lock_guard lock(mutex);
          text.append(buf, static_cast<size_t>(n));
          // Drops the oldest bytes: with a limit of 10, 8 kept and 5 new, the first 3 go.
          if (text.size() > limit) text.erase(0, text.size() - limit);
          continue;
        }
      }
      // Reached only when this pass read nothing, so output already in the pipe is collected
      // before the thread stops.
      if (fds[1].revents & POLLIN) return;
    }
  }
};

OutputCapture::OutputCapture(bool captureStderr, size_t limit) : impl_(std::make_unique<Impl>()) {
  Impl& c = *impl_;
  c.captureStderr = captureStderr;
  c.limit = limit;
  if (::pipe2(c.pipeFds, O_CLOEXEC) != 0 || ::pipe2(c.stopPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot create the output pipe");
  ::fcntl(c.pipeFds[0], F_SETFL, O_NONBLOCK);
  // The copies must be taken before redirect() replaces the descriptors. Close-on-exec keeps them
  // out of programs started later.
  c.savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (captureStderr) c.savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  c.redirect();
  c.reader = std::thread([&c] { c.run(); });
}

OutputCapture::~OutputCapture() {
  Impl& c = *impl_;
  c.restore();
  char b = 's';
  ssize_t n = ::write(c.stopPipe[1], &b, 1);
  (void)n;
  // run() still polls these descriptors, so they may be closed only after the join.
  c.reader.join();
  for (int fd : {c.pipeFds[0], c.pipeFds[1], c.stopPipe[0], c.stopPipe[1], c.savedOut, c.savedErr})
    if (fd >= 0) ::close(fd);
}

std::string OutputCapture::text() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->text;
}

void OutputCapture::clear() {
  std::lock_guard lock(impl_->mutex);
  impl_->text.clear();
}

void OutputCapture::pause() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->paused) return;
  impl_->paused = true;
  impl_->restore();
}

void OutputCapture::resume() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->paused) return;
  impl_->paused = false;
  impl_->redirect();
}

}  // namespace lv
