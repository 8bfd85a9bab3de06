// SignalWatcher.h: turns SIGTERM and SIGHUP into a clean quit of the panels window (plugin
// panels closed, ExitFAR called), from a small thread of its own.
#pragma once

#include <functional>
#include <thread>

namespace lv {

class SignalWatcher {
 public:
  // Installs the handlers; `onSignal` runs on the watcher thread for each signal.
  explicit SignalWatcher(std::function<void(int)> onSignal);
  ~SignalWatcher();  // restores the default handlers and joins the thread
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  std::function<void(int)> onSignal_;
  std::thread thread_;
};

}  // namespace lv
