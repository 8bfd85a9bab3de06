// Ui.h: the UI core: the screen, the input thread, the flusher, the window stack and the
// modal loops.
//
// One Ui exists while the host runs (Ui::startTerminal or Ui::startHeadless). Windows form one
// stack across all threads: the top window gets every key and mouse event, on the thread that
// runs its loop. So a box opened by a background thread is answered on that thread while the
// main thread goes on with its own loop, or is blocked in a plugin call. Closing a window
// removes its layer and the windows below show again at once, without redrawing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen/Headless.h"
#include "screen/Screen.h"
#include "ui/Window.h"

namespace lv {

class Terminal;
class OutputCapture;

struct UiOptions {
  bool captureStdout = true;                    // terminal only: point fd 1 away from the terminal
  bool captureStderr = false;                   // terminal only: also fd 2
  std::chrono::milliseconds flushInterval{20};  // least time between two flushes
};

class Ui {
 public:
  // Starts the core on the terminal. Throws std::runtime_error without a usable terminal.
  static Ui& startTerminal(const UiOptions& options = {});
  // Starts the core on a virtual console (tests, servers).
  static Ui& startHeadless(int width, int height, const UiOptions& options = {});
  // Closes every window still open (their loops return -1), stops the threads, restores the
  // terminal and standard output. Call on the main thread after its loop ended.
  static void stop();
  static Ui* instance();                 // null when not started
  static std::shared_ptr<Ui> acquire();  // keeps the core alive during a service call

  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  Screen& screen() { return *screen_; }
  Size size() const { return screen_->size(); }
  HeadlessConsole* headless() { return headless_.get(); }  // null on a terminal

  // Runs the modal loop of `window` on the calling thread: opens it on top of the stack, hands
  // it events until close() is called, removes it and returns its result. Nests freely. The
  // main window (the panels) runs the same way: Ui::run(panels) is the main event loop.
  int run(Window& window);
  // Runs fn on the thread that owns `window` (from its loop), or drops it when the window is
  // not open. Any thread.
  void post(Window& window, std::function<void()> fn);

  // A hook that sees every key before the top window: it runs on the thread of that window's
  // loop with no lock held, gets the key and the window's type (WTYPE_*) and returns true when
  // it took the key. Any thread; an empty function removes it.
  using KeyHook = std::function<bool(int key, int windowType)>;
  void setKeyHook(KeyHook hook);

  // The type (WTYPE_*) of the top window, WTYPE_PANELS when none is open.
  int topWindowType() const;
  std::vector<int> windowTypes() const;  // bottom first

  // Captured standard output (the user screen), and a way to run a child program on the
  // terminal: suspend() gives the terminal back, resume() takes it again and repaints.
  std::string capturedOutput() const;
  void clearCapturedOutput();
  void suspend();
  void resume();

  void flushNow();  // sends pending changes at once (also what Text(..., NULL) does)
  // Ends every open window's loop with -1 (for an orderly exit, e.g. on SIGTERM).
  void closeAllWindows() { closeAll(); }
  // Removes the first waiting press of `key` from the input queue: true when there was one.
  // Lets a thread that is busy in place of its loop see Esc. Any thread.
  bool takeKey(int key);
  // Input events waiting for a window to take them (tests).
  size_t queuedInput() const;

 private:
  struct ThreadQueue;
  struct Entry {
    Window* window;
    std::shared_ptr<ThreadQueue> owner;
  };

  Ui(const UiOptions& options);
  void startThreads();
  void stopThreads();
  void inputLoop();
  void flushLoop();
  void handleResize(Size size);
  std::shared_ptr<ThreadQueue> queueOfThisThread();
  Window* topOwnedBy(const ThreadQueue* q) const;             // loopMutex_ held
  void notifyTopOwner();                                      // loopMutex_ held
  static void notifyQueue(ThreadQueue& q);                    // loopMutex_ held
  void postLocked(const Entry& e, std::function<void()> fn);  // loopMutex_ held
  bool onStackLocked(const Window* w) const;
  static void dispatch(Window& w, const InputEvent& e, const KeyHook& hook);
  void closeAll();

  UiOptions options_;
  std::unique_ptr<HeadlessConsole> headless_;
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<OutputCapture> capture_;
  std::unique_ptr<Screen> screen_;
  InputBackend* input_ = nullptr;
  std::thread inputThread_;
  std::thread flushThread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> suspended_{false};

  // loopMutex_ guards stack_, inputQueue_ and every ThreadQueue's contents. It is held alone,
  // never with another lock (the manager's lock order: docs/locking.md).
  mutable std::mutex loopMutex_;
  std::vector<Entry> stack_;  // bottom first
  struct QueuedInput {
    InputEvent event;
    uint64_t sequence;  // in the order the events came in
  };
  std::deque<QueuedInput> inputQueue_;  // keys and mouse events for the top window
  uint64_t nextInput_ = 0;              // the sequence number of the next event
  KeyHook keyHook_;
  std::condition_variable stackEmptyCv_;

  friend class Window;
};

}  // namespace lv
