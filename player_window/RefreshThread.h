// RefreshThread.h: the thread that keeps the open player window current, and its lifecycle.
//
// While the window is open the thread sends DM_REFRESH to it about every 10 ms; the dialog
// procedure does the whole refresh on this thread. There is one thread per open window: the
// dialog procedure starts it on the window's first message, DN_CLOSE accepted stops it and
// starts none again, and DoPlayerDialog waits for its end after DialogEx has returned, so no
// DM_REFRESH is ever sent to a closed window.
#pragma once

#include <cstddef>

#include "Plugin.h"
#include "playback/Thread.h"

class TRefreshThread : public TThread {
 public:
  // Starts at once; the handle is in place before the thread's body begins.
  explicit TRefreshThread(HANDLE32 ADialogHandle);
  ~TRefreshThread() override;

 protected:
  void Execute() override;

 private:
  const HANDLE32 DialogHandle;
};

// The stack of the refresh thread, in bytes. The deepest use measured is about 22 KB: an
// ASan+UBSan debug build, a warning box shown by the host's dialog engine on this thread, and
// every trace record reading the registry. A guard page below the stack stops an overflow.
inline constexpr std::size_t RefreshThreadStackSize = 32768;

// Before DialogEx: no thread yet, and the next message may start one.
void RefreshOpen();
// On every message of the dialog procedure: starts the thread for hDlg unless one runs or the
// window has accepted DN_CLOSE.
void RefreshStartFor(HANDLE32 hDlg);
// The window accepted DN_CLOSE: the thread is asked to stop (nothing waits) and no other
// starts.
void RefreshClose();
// Whether RefreshClose was called since RefreshOpen.
bool RefreshClosed();
// After DialogEx: asks the thread to stop and waits for its end.
void RefreshEnd();

// ---- For tests ------------------------------------------------------------------------------

// How many refresh threads were started since the module was loaded.
std::size_t RefreshTestThreadsStarted();
// The deepest stack use of the last thread that RefreshEnd waited for, in bytes.
std::size_t RefreshTestStackUsed();
