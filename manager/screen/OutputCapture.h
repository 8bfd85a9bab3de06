// OutputCapture.h: points the process's standard output (and optionally standard error) at a
// pipe while the screen is up, and keeps what was written for the user screen.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace lv {

class OutputCapture {
 public:
  // Starts capturing fd 1 (and fd 2 when captureStderr). Keeps the last `limit` bytes.
  explicit OutputCapture(bool captureStderr = false, size_t limit = 256 * 1024);
  ~OutputCapture();  // restores the original descriptors
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string text() const;  // everything kept so far
  void clear();
  // Temporarily gives fd 1 (and 2) back to the terminal, e.g. while a shell command runs.
  void pause();
  void resume();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lv
