// PluginPanel.h: a panel whose items come from a plugin (GetOpenPluginInfo, GetFindData,
// FreeFindData, Compare, ProcessKey, PutFiles, DeleteFiles).
//
// The panel shows copies of the plugin's items in display order; the plugin's block is handed
// back with FreeFindData exactly once, when a new block replaces it or the panel closes. No
// call into the plugin happens while drawing.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plugin.h"
#include "panels/Panel.h"

namespace lv {

class PluginModule;

// Labels of the plugin's key bar: 7 rows (plain, Ctrl, Alt, Shift, Ctrl+Shift, Alt+Shift,
// Ctrl+Alt) of 12; no value keeps the host's label.
using KeyBarLabels = std::array<std::array<std::optional<std::string>, 12>, 7>;

class PluginPanel : public Panel {
 public:
  PluginPanel(PluginModule& module, HANDLE32 handle, int sortMode);
  ~PluginPanel() override;  // hands the item block back; ClosePlugin is close()'s job
  PluginPanel(const PluginPanel&) = delete;
  PluginPanel& operator=(const PluginPanel&) = delete;

  PluginModule& module() const { return module_; }
  HANDLE32 handle() const { return handle_; }

  // GetOpenPluginInfo and GetFindData again, then sort. The cursor stays at its index
  // (clamped): names may repeat, so they cannot find it again.
  void reread();
  // Re-reads only GetOpenPluginInfo (title, modes, key bar).
  void refreshInfo();
  // FreeFindData for the block, then ClosePlugin. The panel is dead afterwards.
  void close();

  int sortMode() const { return sortMode_; }
  bool sortReversed() const { return reversed_; }
  void setSort(int mode, bool reversed);  // sorts again (may call Compare)
  // Whether the panel can be sorted by a mode: not by size or time when its items have none.
  bool sortsBy(int mode) const;

  // ProcessKey with the key split into its base and PKF_* bits; true when handled.
  bool processKey(int key);

  // The items in display order, as the plugin gave them (host-owned copies; the pointers in
  // them are the plugin's, valid until the next reread). Shared for Control's readers.
  std::shared_ptr<const std::vector<TPluginPanelItem>> items() const { return display_; }
  // Copies of the items to hand to DeleteFiles: selected ones, else the cursor's.
  std::vector<TPluginPanelItem> chosenItems() const;
  bool canPut() const;
  bool canDelete() const;

  const KeyBarLabels& keyBar() const { return keyBar_; }
  uint32_t flags() const { return flags_; }

  std::string title() const override { return title_; }
  const std::vector<Column>& columns() const override { return columns_; }
  std::string cellText(int index, const Column& column) const override;
  std::string itemName(int index) const override;
  bool isFolder(int index) const override;
  uint64_t itemSize(int index) const override;
  std::string infoText(int index) const override;
  bool isPlugin() const override { return true; }
  char sortLetter() const override;

 private:
  void freeBlock();
  void sortItems(std::vector<TPluginPanelItem>& items) const;
  const TPluginPanelItem& item(int index) const { return (*display_)[static_cast<size_t>(index)]; }

  PluginModule& module_;
  HANDLE32 handle_;
  bool closed_ = false;
  TPluginPanelItem* block_ = nullptr;  // the plugin's block and count, handed back once
  int32_t blockCount_ = 0;
  bool haveBlock_ = false;
  bool everRead_ = false;  // a read succeeded: the panel is open
  std::shared_ptr<const std::vector<TPluginPanelItem>> display_;
  std::string title_;
  uint32_t flags_ = 0;
  std::vector<Column> columns_;
  KeyBarLabels keyBar_;
  int sortMode_ = SM_NAME;
  bool reversed_ = false;
};

}  // namespace lv
