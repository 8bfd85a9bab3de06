// wakeup.h: a signal one thread waits for and others raise: the mixer sleeps on one until a
// channel has something to play, the output wants data or fails; the raise is never lost,
// even when it comes before the wait. A thread that waits for other events as well (an output
// polling its sound server) looks at the signal itself and lets a raise interrupt its poll.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace lirovanto::sound {

class Wakeup {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Any thread.
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
      if (interrupt_) interrupt_();
    }
    raisedCv_.notify_all();
  }
  // The waiting thread, before it waits elsewhere: while set, a raise also calls `interrupt`
  // (with this signal's lock held, so never after it is set back to null), which must end
  // that wait.
  void setInterrupt(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    interrupt_ = std::move(interrupt);
  }
  // Whether raised; the raise stays.
  bool raised() {
    std::lock_guard lock(mutex_);
    return raised_;
  }
  // Whether raised; consumes the raise.
  bool take() {
    std::lock_guard lock(mutex_);
    return std::exchange(raised_, false);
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
  std::mutex mutex_;  // guards raised_ and interrupt_
  std::condition_variable raisedCv_;
  bool raised_ = false;
  std::function<void()> interrupt_;
};

}  // namespace lirovanto::sound
