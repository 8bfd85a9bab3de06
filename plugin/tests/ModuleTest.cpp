// ModuleTest.cpp: Lirovanto.so as the host sees it: loaded with dlopen, driven through its
// twelve entry points inside the fake host, tracing through the real registry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "Plugin.h"
#include "fmod.h"
#include "PluginFixture.h"
#include "TestEnvironment.h"

namespace {

class ModuleTest : public ::testing::Test {
 protected:
  // The module and the sound library it loads stay mapped after they are let go: unmapping
  // them would turn their static state into reports of the leak checker.
  ModuleTest() {
    Handle = dlopen(LIROVANTO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    const std::string folder = std::filesystem::path(LIROVANTO_MODULE_PATH).parent_path();
    dlopen((folder + "/" FMOD_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }
  ~ModuleTest() override {
    if (Handle != nullptr) dlclose(Handle);
  }

  template <typename F>
  F Entry(const char* Name) {
    return reinterpret_cast<F>(dlsym(Handle, Name));
  }

  TestEnvironment Env;
  FakeHost Host;
  void* Handle = nullptr;
};

// The version script exports exactly the entry points that host/Plugin.h lists, the twelve and
// our optional ones.
TEST(VersionScript, ExportsTheListedEntryPoints) {
  std::ifstream map(LIROVANTO_VERSION_SCRIPT);
  ASSERT_TRUE(map) << LIROVANTO_VERSION_SCRIPT;
  std::vector<std::string> exported;
  bool global = false;
  const std::regex symbol(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*;)");
  for (std::string line; std::getline(map, line);) {
    if (line.find("global:") != std::string::npos) global = true;
    if (line.find("local:") != std::string::npos) global = false;
    if (std::smatch m; global && std::regex_search(line, m, symbol)) exported.push_back(m[1]);
  }
  std::vector<std::string> listed(std::begin(kPluginEntryPointNames),
                                  std::end(kPluginEntryPointNames));
  listed.insert(listed.end(), std::begin(kPluginExtensionEntryPointNames),
                std::end(kPluginExtensionEntryPointNames));
  std::sort(exported.begin(), exported.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(exported, listed);
}

TEST_F(ModuleTest, LoadsAndAnswersItsLifecycle) {
  ASSERT_NE(Handle, nullptr) << dlerror();
  Env.EnableTrace(0);
  Host.SetMessages(PluginFixtureMessages());

  const auto setStartupInfo = Entry<PFN_SetStartupInfo>("SetStartupInfo");
  const auto getPluginInfo = Entry<PFN_GetPluginInfo>("GetPluginInfo");
  const auto openPlugin = Entry<PFN_OpenPlugin>("OpenPlugin");
  const auto getOpenPluginInfo = Entry<PFN_GetOpenPluginInfo>("GetOpenPluginInfo");
  const auto getFindData = Entry<PFN_GetFindData>("GetFindData");
  const auto freeFindData = Entry<PFN_FreeFindData>("FreeFindData");
  const auto closePlugin = Entry<PFN_ClosePlugin>("ClosePlugin");
  const auto exitFar = Entry<PFN_ExitFAR>("ExitFAR");
  for (const char* name : {"Compare", "ProcessKey", "PutFiles", "DeleteFiles"}) {
    EXPECT_NE(dlsym(Handle, name), nullptr) << name;
  }
  ASSERT_TRUE(setStartupInfo && getPluginInfo && openPlugin && getOpenPluginInfo && getFindData &&
              freeFindData && closePlugin && exitFar);

  setStartupInfo(&Host.Info());
  TPluginInfo pluginInfo{};
  getPluginInfo(&pluginInfo);
  EXPECT_STREQ(pluginInfo.PluginMenuStrings[0], "Lirovanto 0.46");
  EXPECT_STREQ(pluginInfo.CommandPrefix, "player:lirovanto");

  const HANDLE32 panel = openPlugin(OPEN_DISKMENU, 0);
  ASSERT_EQ(panel, PLUGIN_HANDLE);
  TOpenPluginInfo openInfo{};
  getOpenPluginInfo(panel, &openInfo);
  EXPECT_STREQ(openInfo.PanelTitle, "Lirovanto playlist");
  TPluginPanelItem* items = nullptr;
  int32_t count = -1;
  getFindData(panel, &items, &count, 0);
  freeFindData(panel, items, count);
  closePlugin(panel);

  Host.PushMenuChoice(-1);
  EXPECT_EQ(openPlugin(OPEN_PLUGINSMENU, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Host.MenuCalls().size(), 1u);
  exitFar();

  // Every entry point traced its way in and out, through the registry's settings.
  const std::string trace = readFile(Env.TraceFile());
  for (const char* name : {"SetStartupInfo", "GetPluginInfo", "OpenPlugin", "LoadPlaylist",
                           "GetOpenPluginInfo", "GetFindData", "FreeFindData", "ClosePlugin",
                           "SavePlaylist", "DoPluginsMenu", "ExitFAR", "PlayerDone"}) {
    EXPECT_NE(trace.find(std::string("Function  <-   ") + name), std::string::npos) << name;
    EXPECT_NE(trace.find(std::string("Function  ->   ") + name), std::string::npos) << name;
  }
  EXPECT_EQ(trace.find("Hint"), std::string::npos);
}

}  // namespace
