// RemoteAddBox.h: the progress box of an add that came from the remote command. Once the add
// takes longer than half a second, a thread of its own shows a dialog with the add's progress
// and three buttons: Stop (nothing is added), Keep what was read, and Hide (the box closes and
// the add goes on). Neither the remote's threads nor the add wait for the user: the add only
// hands its progress over, and the box closes by itself when the add ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "Plugin.h"
#include "playlist/AddMusic.h"

class TRemoteAddBox {
 public:
  // Called on the box's thread when the user stops the add; Keep says whether what was read
  // so far is to be added.
  using TStopped = std::function<void(bool Keep)>;

  explicit TRemoteAddBox(TStopped Stopped);
  // Close()s.
  ~TRemoteAddBox();
  TRemoteAddBox(const TRemoteAddBox&) = delete;
  TRemoteAddBox& operator=(const TRemoteAddBox&) = delete;

  // The add's progress; called by one of the add's threads at a time, never waits for the
  // user.
  void Update(const TAddProgress& Progress);
  // Closes the box, or keeps it from opening, and waits for its thread.
  void Close();

 private:
  void Show();
  void Refresh(HANDLE32 Dialog);
  static intptr_t Proc(HANDLE32 Dialog, int32_t Msg, int32_t Param1, intptr_t Param2);

  TStopped Stopped_;
  // Lock_ guards the fields below it; it is never held while calling the host.
  std::mutex Lock_;
  std::condition_variable Changed_;
  TAddProgress Progress_;
  HANDLE32 Dialog_ = 0;  // the open dialog, 0 before it opens and once it closes
  std::chrono::steady_clock::time_point LastRefresh_;
  bool Closed_ = false;
  std::thread Thread_;  // last: it starts once the rest is set up
};
