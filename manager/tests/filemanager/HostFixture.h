// HostFixture.h: the whole file manager on a headless console, with the test plugin loaded:
// a scratch folder, the panels window running on its own thread, and the plugin's record.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/PanelsWindow.h"
#include "plugins/PluginHost.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/Wait.h"
#include "ui/Ui.h"

namespace lv::test {

using lirovanto::testsupport::eventually;
using lirovanto::testsupport::ScratchFolder;

// Calls an extra export of the loaded test plugin.
std::vector<std::string> pluginLog();
void pluginCommand(const std::string& command);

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

  ScratchFolder folder_{"fm"};
  std::string settingsFile_;  // set before start: read at start and written on every change
  Ui* ui_ = nullptr;
  std::unique_ptr<PluginHost> host_;
  std::unique_ptr<PanelsWindow> window_;
  std::thread loop_;
  std::vector<std::string> loadErrors_;
  bool quit_ = false;
};

}  // namespace lv::test
