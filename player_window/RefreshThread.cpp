// RefreshThread.cpp: the player window's refresh thread and the state of its one instance.
#include "player_window/RefreshThread.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "plugin/core/StartupInfo.h"
#include "trace/Trace.h"

namespace {

constexpr std::chrono::milliseconds RefreshPause{10};

std::mutex RefreshLock;                         // guards the four values below
std::unique_ptr<TRefreshThread> RefreshThread;  // the current window's thread, or none
bool WindowClosed = false;                      // DN_CLOSE accepted since RefreshOpen
std::size_t ThreadsStarted = 0;
std::size_t LastStackUsed = 0;

void Trace(const char* Text) { TraceLog(Text, trDebugNoHeader, "", 128); }

}  // namespace

TRefreshThread::TRefreshThread(HANDLE32 ADialogHandle)
    : TThread(RefreshThreadStackSize, "refresh"), DialogHandle(ADialogHandle) {
  Start();
}

TRefreshThread::~TRefreshThread() {
  Terminate();
  WaitFor();
}

void TRefreshThread::Execute() {
  while (!Terminated()) {
    const bool traced = TraceWanted(128);
    if (traced) Trace("*** TRefreshThread.Execute: StartupInfo.SendDlgMessage() start");
    if (StartupInfo.SendDlgMessage != nullptr) {
      StartupInfo.SendDlgMessage(DialogHandle, DM_REFRESH, 0, 0);
    }
    if (traced) Trace("*** TRefreshThread.Execute: StartupInfo.SendDlgMessage() end");
    Pause(RefreshPause);
  }
  Trace("*** TRefreshThread.Execute: terminated");
}

void RefreshOpen() {
  RefreshEnd();  // a thread left over would poke the new window: never the case, but cheap
  std::lock_guard lock(RefreshLock);
  WindowClosed = false;
}

void RefreshStartFor(HANDLE32 hDlg) {
  std::lock_guard lock(RefreshLock);
  if (RefreshThread != nullptr || WindowClosed) return;
  // The new thread's first DM_REFRESH reaches the dialog procedure, which waits here for the
  // lock until this start is complete: no host call happens under the lock.
  RefreshThread = std::make_unique<TRefreshThread>(hDlg);
  ++ThreadsStarted;
}

void RefreshClose() {
  std::lock_guard lock(RefreshLock);
  WindowClosed = true;
  if (RefreshThread != nullptr) RefreshThread->Terminate();
}

bool RefreshClosed() {
  std::lock_guard lock(RefreshLock);
  return WindowClosed;
}

void RefreshEnd() {
  std::unique_ptr<TRefreshThread> thread;
  {
    std::lock_guard lock(RefreshLock);
    WindowClosed = true;
    thread = std::move(RefreshThread);
  }
  if (thread == nullptr) return;
  // Waiting happens without the lock: the thread may be inside the dialog procedure, which
  // takes it.
  thread->Terminate();
  thread->WaitFor();
  const std::size_t used = thread->StackUsed();
  thread.reset();
  std::lock_guard lock(RefreshLock);
  LastStackUsed = used;
}

std::size_t RefreshTestThreadsStarted() {
  std::lock_guard lock(RefreshLock);
  return ThreadsStarted;
}

std::size_t RefreshTestStackUsed() {
  std::lock_guard lock(RefreshLock);
  return LastStackUsed;
}
