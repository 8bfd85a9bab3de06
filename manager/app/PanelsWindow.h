// PanelsWindow.h: the main window of the file manager: two panels (folders or plugin panels),
// the command line and the key bar. It runs the main event loop, starts and stops the plugins,
// and answers the Control service.
//
// Panels belong to the thread that runs this window. Other threads (a plugin's monitor) read
// a snapshot that this thread publishes after every change; snapshotMutex_ guards it. Plugins
// are called from this thread only, with no lock held (docs/locking.md).
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Layout.h"
#include "app/Settings.h"
#include "panels/FilePanel.h"
#include "panels/PluginPanel.h"
#include "plugins/PluginHost.h"
#include "ui/KeyBar.h"
#include "ui/Window.h"

namespace lv {

class PanelsWindow : public Window, public PanelControl {
 public:
  // Starts in `startFolder` (empty: the settings' folders, else the current folder).
  PanelsWindow(PluginHost& host, const Settings& settings, const std::string& startFolder);
  ~PanelsWindow() override;

  // Lines to show in a box once the window is open (plugins that failed to load).
  void setStartupErrors(std::vector<std::string> errors) { startupErrors_ = std::move(errors); }
  // The settings file: written whenever what it keeps changes (a panel opened or closed, a
  // folder, a sort order...), so that a killed manager starts again as it was. The lines it
  // could not use are named in a box once the window is open. Before the window opens.
  void setSettingsFile(std::string path, std::vector<Settings::BadKey> badKeys = {});
  // Whether plugin calls of this window happen (off in tests that drive only the panels).
  void setStartPlugins(bool on) { startPlugins_ = on; }

  // Ends the main loop as F10 does; any thread (signal handlers use it).
  void requestQuit();

  Settings currentSettings() const;  // owner thread, or after the loop ended

  // For tests: the panels and the layout (owner thread).
  Panel& panel(int side);
  FilePanel& filePanel(int side) { return *sides_[static_cast<size_t>(side)].files; }
  PluginPanel* pluginPanel(int side) { return sides_[static_cast<size_t>(side)].plugin.get(); }
  int activeSide() const { return active_; }
  Layout layout() const;
  const std::string& commandLine() const { return command_; }

  // ---- Window ----
  void onOpen() override;
  void onDraw() override;
  bool onKey(int key) override;
  bool onMouse(const MouseInput& m) override;
  void onResize(Size screen) override;
  void onClose() override;
  void onIdle() override;
  std::chrono::milliseconds idleInterval() const override;

  // ---- PanelControl (any thread) ----
  int32_t control(HANDLE32 plugin, int32_t command, void* param) noexcept override;

 private:
  struct Side {
    std::unique_ptr<FilePanel> files;
    std::unique_ptr<PluginPanel> plugin;
    Panel& panel() { return plugin ? static_cast<Panel&>(*plugin) : *files; }
  };
  struct SideSnapshot {
    TRect rect{};
    bool visible = false;
    bool plugin = false;
    HANDLE32 handle = INVALID_HANDLE_VALUE32;
    int current = 0, top = 0, count = 0, selected = 0, sortMode = SM_NAME;
    std::shared_ptr<const std::vector<TPluginPanelItem>> items;
  };

  // drawing
  void drawPanels();
  void drawSide(int side);
  void drawCommandLine();
  void drawKeyBar();
  void drawUserScreen(Rect area);
  void updateKeyBarOverrides();
  void refresh();  // panels, command line and key bar; leaves the free rows alone

  // actions
  bool handleKey(int key);
  bool handleCommandLineKey(int key);
  void enter();
  void quickJump(char32_t letter);
  void executeCommand(const std::string& line);
  void runShell(const std::string& line);
  bool openFromCommandLine(const std::string& line);
  void changeFolder(int side, const std::string& folder);
  void showDiskMenu(int side);
  void showPluginsMenu(int openFrom = OPEN_PLUGINSMENU);
  void viewOrEdit(bool edit);
  void showSortMenu();
  void setSort(int mode);
  void copyOrMove(bool move);
  void deleteItems();
  void showHelp();
  void openPluginPanel(int side, PluginModule& module, HANDLE32 handle);
  void restorePluginPanels();
  void closePluginPanel(int side);
  void rereadSide(int side);
  void quit();
  void showError(const std::string& title, const std::vector<std::string>& lines);
  bool pluginActive() const;

  // snapshot for other threads, and the settings file
  void publish();
  void saveSettingsIfChanged();
  void showSettingsProblems();
  bool onOwnerThread() const { return std::this_thread::get_id() == owner_; }

  PluginHost& host_;
  std::array<Side, 2> sides_;
  int active_ = 0;
  LayoutOptions layoutOptions_;
  // The free rows as last cleared, with the panels then shown: while neither changes, what a
  // plugin wrote there (its status line) stays through a repaint.
  struct FreeRows {
    Rect area;
    bool leftVisible = false, rightVisible = false;
    bool operator==(const FreeRows&) const = default;
  };
  std::optional<FreeRows> clearedFreeRows_;
  std::string language_;
  std::string command_;
  bool commandLineStale_ = false;  // typed text waits for a pause in the input to be drawn
  KeyBar keyBar_;
  KeyBar::Row shownRow_ = KeyBar::Plain;
  std::vector<std::string> startupErrors_;
  std::array<std::string, 2> restorePlugins_;  // plugin panels to open again at start
  std::array<std::string, 2> closedPlugins_;   // the plugin panels the sides showed at close
  bool startPlugins_ = true;
  std::map<std::string, std::string> keyChoices_;  // the settings' global keys, kept as read
  std::string settingsFile_;                       // empty: not written while running
  std::vector<Settings::BadKey> badKeys_;
  bool settingsReady_ = false;  // the plugin panels of the settings are restored
  std::vector<std::pair<std::string, std::string>> savedSettings_;  // as last written
  bool quitting_ = false;
  std::atomic<std::thread::id> owner_{};
  std::atomic<bool> quitRequested_{false};

  mutable std::mutex snapshotMutex_;  // guards snapshot_ and snapshotActive_
  std::array<SideSnapshot, 2> snapshot_;
  int snapshotActive_ = 0;
};

}  // namespace lv
