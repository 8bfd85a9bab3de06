// FilePanel.h: the panel that lists a folder of the file system (".." first, folders, files).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "Plugin.h"
#include "panels/Panel.h"

namespace lv {

struct FileEntry {
  std::string name;
  bool folder = false;
  bool link = false;
  bool up = false;  // the ".." entry
  uint64_t size = 0;
  time_t mtime = 0;
  uint32_t links = 1;
};

class FilePanel : public Panel {
 public:
  explicit FilePanel(std::string folder);

  const std::string& folder() const { return folder_; }
  // Reads `folder` (absolute). Throws std::runtime_error (with the reason) when it cannot be
  // read; the panel then keeps what it showed.
  void changeFolder(const std::string& folder, const std::string& cursorName = {});
  // Reads the folder again, keeping the cursor and the selection by name. When the folder has
  // gone, moves up to the nearest folder that can be read. Never throws.
  void reread();
  // Goes into the folder under the cursor, or up for "..". Throws like changeFolder.
  void enter();
  void goUp();

  int sortMode() const { return sortMode_; }
  bool sortReversed() const { return reversed_; }
  void setSort(int mode, bool reversed);

  const FileEntry& entry(int index) const { return entries_[static_cast<size_t>(index)]; }
  // The entries to copy (selected, else the cursor's), never "..".
  std::vector<TPluginPanelItem> itemsForPlugin() const;
  // Moves the cursor to the entry with this name, if there is one.
  bool findName(const std::string& name);

  std::string title() const override;
  const std::vector<Column>& columns() const override { return columns_; }
  std::string cellText(int index, const Column& column) const override;
  std::string itemName(int index) const override { return entry(index).name; }
  bool isFolder(int index) const override { return entry(index).folder; }
  bool isSelectable(int index) const override { return !entry(index).up; }
  uint64_t itemSize(int index) const override {
    return entry(index).folder ? 0 : entry(index).size;
  }
  std::string infoText(int index) const override;
  char sortLetter() const override;

 private:
  std::vector<FileEntry> readFolder(const std::string& folder) const;
  void sortEntries();
  void install(std::vector<FileEntry> entries, const std::string& cursorName,
               const std::vector<std::string>& selectedNames, int cursorFallback);

  std::string folder_;
  std::vector<FileEntry> entries_;
  std::vector<Column> columns_;
  int sortMode_ = SM_NAME;
  bool reversed_ = false;
};

// "/a/b" + "c" = "/a/b/c"; the parent of "/a/b" is "/a", of "/a" is "/".
std::string joinPath(const std::string& folder, const std::string& name);
std::string parentFolder(const std::string& folder);
std::string baseName(const std::string& path);

}  // namespace lv
