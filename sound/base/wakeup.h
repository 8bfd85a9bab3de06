// wakeup.h: a signal one thread waits for and others raise: the mixer sleeps on one until a
// channel has something to play, the output wants data or fails; the raise is never lost,
// even when it comes before the wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lirovanto::sound {

class Wakeup {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Any thread.
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    raisedCv_.notify_all();
  }
  // The waiting thread: forgets raises so far (before it looks at what it may wait for).
  void clear() {
    std::lock_guard lock(mutex_);
    raised_ = false;
  }
  // Waits until raised (true) or until `deadline` (false); consumes the raise.
  bool waitUntil(TimePoint deadline) {
    std::unique_lock lock(mutex_);
    const bool raised = raisedCv_.wait_until(lock, deadline, [this] { return raised_; });
    raised_ = false;
    return raised;
  }
  void wait() {
    std::unique_lock lock(mutex_);
    raisedCv_.wait(lock, [this] { return raised_; });
    raised_ = false;
  }

 private:
  std::mutex mutex_;  // guards raised_
  std::condition_variable raisedCv_;
  bool raised_ = false;
};

}  // namespace lirovanto::sound
