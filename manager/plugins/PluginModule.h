// PluginModule.h: one loaded plugin: its shared object, its twelve entry points, its
// messages and its startup record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Plugin.h"

namespace lv {

// The entry points a plugin may export, the twelve and our optional ones; a missing one is null.
struct PluginExports {
#define LV_EXPORT_POINTER(Result, Name, Params) PFN_##Name Name = nullptr;
  PLUGIN_ENTRY_POINTS(LV_EXPORT_POINTER)
  PLUGIN_EXTENSION_ENTRY_POINTS(LV_EXPORT_POINTER)
#undef LV_EXPORT_POINTER
};

// What GetPluginInfo told, copied (the plugin's pointers die at its next GetPluginInfo).
struct PluginInfoCopy {
  uint32_t flags = 0;
  std::vector<std::string> diskMenu;
  std::vector<std::string> pluginsMenu;
  std::vector<std::string> prefixes;  // CommandPrefix split at ':'
};

class PluginModule {
 public:
  // Opens the shared object and resolves its entry points. Throws std::runtime_error with a
  // readable reason when it is not a plugin.
  PluginModule(const std::string& path, int32_t number);
  ~PluginModule();  // unloads the shared object
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }  // base name of the shared object
  int32_t number() const { return number_; }
  const PluginExports& exports() const { return exports_; }

  // Reads the language file for `language` (English as the fallback). Call before start.
  void loadMessages(const std::string& language);
  // The text of a message, "" when the file lacks it. Valid until unload. Any thread.
  const char* message(int32_t id) const noexcept;
  size_t messageCount() const { return messages_.size(); }

  // The startup record handed to SetStartupInfo; it lives as long as the module.
  TPluginStartupInfo& startupInfo() { return startupInfo_; }

  // Calls GetPluginInfo with a zero-filled record and copies what it wrote.
  PluginInfoCopy queryInfo() const;

 private:
  std::string path_;
  std::string name_;
  int32_t number_;
  void* handle_ = nullptr;
  PluginExports exports_;
  std::vector<std::string> messages_;  // written before start, read-only after
  TPluginStartupInfo startupInfo_{};
};

}  // namespace lv
