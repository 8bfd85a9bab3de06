// HostFixture.h: the whole file manager on a headless console, with the test plugin loaded:
// a scratch folder, the panels window running on its own thread, and the plugin's record.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/PanelsWindow.h"
#include "plugins/PluginHost.h"
#include "ui/Ui.h"

namespace lv::test {

// Calls an extra export of the loaded test plugin.
std::vector<std::string> pluginLog();
void pluginCommand(const std::string& command);

// A scratch folder that removes itself.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& content = "x") const;

 private:
  std::string path_;
};

// Polls pred until it holds or 10 s have passed; the answer is what pred says last.
bool eventually(const std::function<bool()>& pred);

class HostFixture : public ::testing::Test {
 protected:
  // Starts everything on a console of this size; `before` runs before the plugins start.
  void start(int width = 100, int height = 30, const std::function<void()>& before = {});
  void TearDown() override;

  HeadlessConsole& console() { return *ui_->headless(); }
  // Waits until the plugin's record has a line containing `part`.
  bool waitLog(const std::string& part);
  bool logHas(const std::string& part);
  int logCount(const std::string& part);
  // Short panel information as a plugin's background thread reads it.
  TPanelInfo shortInfo(HANDLE32 handle = INVALID_HANDLE_VALUE32);
  // Opens the test plugin's panel on a side through its disk menu entry (the last one).
  void openFromDiskMenu(int side);
  void quit();

  ScratchFolder folder_;
  Ui* ui_ = nullptr;
  std::unique_ptr<PluginHost> host_;
  std::unique_ptr<PanelsWindow> window_;
  std::thread loop_;
  std::vector<std::string> loadErrors_;
  bool quit_ = false;
};

}  // namespace lv::test
