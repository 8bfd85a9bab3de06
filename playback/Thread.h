// Thread.h: a thread class with a fixed stack size, a stop request and waiting for the end.
//
// A derived class overrides Execute and calls Start at the end of its constructor, so that the
// thread runs as soon as the object is built. The stack is memory of its own with a guard page
// below it: a thread that outgrows it faults at once instead of overwriting other memory. The
// stack is painted before the start, so StackUsed tells afterwards how deep it went.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include <pthread.h>

class TThread {
 public:
  // Name says in the trace and the error box which thread it is ("monitor", "refresh").
  TThread(std::size_t StackSize, const char* Name);
  virtual ~TThread();  // asks for the stop and waits, unless WaitFor already did
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Asks the thread to stop; wakes it from Pause and Sleep. Any thread.
  void Terminate();
  // Ends the thread's next or current Sleep. Any thread; a wake before the Sleep is kept.
  void Wake();
  // Whether the thread waits in Sleep now (tests look at it).
  bool Sleeping() const { return Sleeping_.load(std::memory_order_acquire); }
  bool Terminated() const { return Terminated_.load(std::memory_order_acquire); }
  // Waits until Execute has returned. Call from one thread only.
  void WaitFor();
  // Deepest use of the stack in bytes (thread bookkeeping at its top included); meaningful
  // once WaitFor has returned. 0 where it is not measured (under the race detector).
  std::size_t StackUsed() const;
  std::size_t StackSize() const { return StackSize_; }

 protected:
  // Starts the thread. False when it could not be started; Execute then never runs.
  bool Start();
  // The thread's body. An exception that leaves it ends the thread: it is traced and shown
  // to the user in one box, since what the thread did (advancing the playlist, refreshing
  // the window) no longer happens.
  virtual void Execute() = 0;
  // Sleeps for Time, or less when Terminate is called meanwhile.
  void Pause(std::chrono::milliseconds Time);
  // Sleeps until Wake or Terminate is called (at once when Wake was called since the last
  // Sleep).
  void Sleep();
  // Sleep, for Limit at most.
  void Sleep(std::chrono::milliseconds Limit);

 private:
  static void* Run(void* Self);

  std::size_t StackSize_;
  const char* Name_;
  std::size_t GuardSize_ = 0;
  unsigned char* Memory_ = nullptr;  // guard page(s), then the stack
  pthread_t Thread_{};
  bool Started_ = false;
  bool Joined_ = false;
  std::atomic<bool> Terminated_{false};
  std::atomic<bool> Sleeping_{false};
  std::mutex PauseLock_;  // guards Woken_
  std::condition_variable PauseWake_;
  bool Woken_ = false;
};
