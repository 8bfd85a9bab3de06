// HostFixture.cpp: starting and stopping the headless file manager for the tests.
#include "HostFixture.h"

#include <dlfcn.h>

#include "FarKeys.h"
#include "plugins/HostServices.h"

namespace lv::test {
namespace {

// Runs the panels window on a thread of its own while the test thread pushes keys and polls the
// plugin's record to see their effect. The record is read through exports looked up in the already
// loaded module, so it reads as empty when the module isn't loaded. A test calls start before the
// helpers that use the console, and TearDown joins the loop before it destroys what the loop uses.
const std::string kPluginPath = std::string(TEST_PLUGINS_DIR) + "/TestPlugin/TestPlugin.so";

template <class Fn>
Fn pluginFunction(void*& handle, const char* name) {
  // RTLD_NOLOAD finds the module only if it is already mapped. Success still adds a reference, so
  // callers close the handle even when the symbol is missing.
  handle = ::dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return nullptr;
  return reinterpret_cast<Fn>(::dlsym(handle, name));
}

}  // namespace

std::vector<std::string> pluginLog() {
  std::vector<std::string> lines;
  void* handle = nullptr;
  using LogFn = void (*)(void (*)(const char*, void*), void*);
  if (LogFn fn = pluginFunction<LogFn>(handle, "TestPluginLog"))
    fn([](const char* line,
          void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
       &lines);
  if (handle) ::dlclose(handle);
  return lines;
}

void pluginCommand(const std::string& command) {
  void* handle = nullptr;
  using CommandFn = void (*)(const char*);
  if (CommandFn fn = pluginFunction<CommandFn>(handle, "TestPluginCommand")) fn(command.c_str());
  if (handle) ::dlclose(handle);
}

void HostFixture::start(int width, int height, const std::function<void()>& before) {
  pluginCommand("reset");  // when a previous host left the module loaded
  ui_ = &Ui::startHeadless(width, height);
  host_ = std::make_unique<PluginHost>();
  loadErrors_ = host_->loadFolder(TEST_PLUGINS_DIR, "en");
  if (before) before();
  Settings settings = settingsFile_.empty() ? Settings() : Settings::load(settingsFile_);
  settings.leftFolder = settings.rightFolder = folder_.path();
  settings.panelShrink = 0;  // full-height panels, as the layout tests expect
  window_ = std::make_unique<PanelsWindow>(*host_, settings, "");
  if (!settingsFile_.empty()) window_->setSettingsFile(settingsFile_, settings.badKeys);
  // The loop uses window_ through a plain reference, so the window must outlive this thread.
  loop_ = std::thread([this] { ui_->run(*window_); });
  ASSERT_TRUE(waitLog("SetStartupInfo"));
}

void HostFixture::quit() {
  // TearDown calls this again after a test that quit by itself.
  if (quit_) return;
  quit_ = true;
  if (window_) window_->requestQuit();
  if (loop_.joinable()) loop_.join();
}

void HostFixture::TearDown() {
  quit();
  if (ui_) Ui::stop();
  // The window was built on a reference to the host, so it goes first.
  window_.reset();
  host_.reset();
}

bool HostFixture::logHas(const std::string& part) {
  for (const std::string& l : pluginLog())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Counts matching lines, so a line holding the part twice adds one.
int HostFixture::logCount(const std::string& part) {
  int n = 0;
  for (const std::string& l : pluginLog())
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

bool HostFixture::waitLog(const std::string& part) {
  return eventually([&] { return logHas(part); });
}

TPanelInfo HostFixture::shortInfo(HANDLE32 handle) {
  TPanelInfo pi;
  HostControl(handle, FCTL_GETPANELSHORTINFO, &pi);
  return pi;
}

void HostFixture::openFromDiskMenu(int side) {
  // An earlier opening is already in the record: with 1 line before, the wait needs 2.
  int before = logCount("OpenPlugin from=0");
  console().pushKeys({KEY_ALT | (side == 0 ? KEY_F1 : KEY_F2), KEY_END, KEY_ENTER});
  ASSERT_TRUE(eventually([&] { return logCount("OpenPlugin from=0") > before; }));
  ASSERT_TRUE(console().waitForText("Test panel"));
}

}  // namespace lv::test
