// PluginHost.h: every plugin of the plugins folder and their lifecycle (SetStartupInfo at start,
// ExitFAR once at exit). Their startup records point to the services of ServiceTable.h.
//
// Services are plain C functions, so they reach the running host through PluginHost::current().
// The plugin list is built before the first SetStartupInfo and never changes afterwards, so the
// services read it from any thread without a lock. Entry points are called on the panels
// thread with no lock held (docs/locking.md).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/GlobalKeys.h"
#include "plugins/PluginModule.h"

namespace lv {

// The panels' side of the Control service (FCTL_*), implemented by the panels window. Called
// from any thread; must never call into a plugin.
class PanelControl {
 public:
  virtual ~PanelControl() = default;
  virtual int32_t control(HANDLE32 plugin, int32_t command, void* param) noexcept = 0;
};

class PluginHost {
 public:
  PluginHost();
  ~PluginHost();  // calls exitAll() if that has not happened, then unloads every plugin
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  static PluginHost* current();  // the host whose services the plugins reach, or null

  // Loads every plugin of every subfolder of `dir` (sorted by name). Returns one readable line
  // per plugin that could not be loaded; the others are kept.
  std::vector<std::string> loadFolder(const std::string& dir, const std::string& language);

  // SetStartupInfo for every plugin, in load order.
  void startAll();
  // ExitFAR for every started plugin, once; afterwards no export is called.
  void exitAll();
  bool exited() const { return exited_.load(); }

  size_t size() const { return plugins_.size(); }
  PluginModule& at(size_t i) { return *plugins_[i]; }
  PluginModule* byNumber(int32_t number) const;

  // The keys plugins bind for every panel, viewer and editor (ACTL_SETGLOBALKEYS).
  GlobalKeys& globalKeys() { return globalKeys_; }
  // Hands `key`, pressed in a window of `windowType`, to the plugin that bound it; false when
  // none did, the window is of another type, or the plugins are not running. Call it on the
  // main thread with no lock held: it runs plugin code.
  bool pressGlobalKey(int key, int windowType);

  void setPanelControl(PanelControl* control) { panelControl_.store(control); }
  PanelControl* panelControl() const { return panelControl_.load(); }

 private:
  std::vector<std::unique_ptr<PluginModule>> plugins_;
  std::atomic<bool> started_{false};
  std::atomic<bool> exited_{false};
  std::atomic<PanelControl*> panelControl_{nullptr};
  GlobalKeys globalKeys_;
};

}  // namespace lv
