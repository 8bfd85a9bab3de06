// PluginPanel.cpp: the item protocol with the plugin, sorting through Compare, and the cells.
#include "panels/PluginPanel.h"

#include <algorithm>
#include <cstring>

#include "FarKeys.h"
#include "panels/MergeSort.h"
#include "plugins/PluginModule.h"
#include "ui/HostMessages.h"

namespace lv {
namespace {

// Reads at most FAR_MAX_PATH characters, so a name that fills the array without a closing zero
// still ends there.
std::string nameOf(const TPluginPanelItem& it) {
  return std::string(it.FindData.cFileName, strnlen(it.FindData.cFileName, FAR_MAX_PATH));
}

// The text after the last dot: "a.tar.gz" gives "gz". A name without a dot, or with its last dot
// in front as in ".profile", has no extension and sorts with the empty string.
std::string extensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// The high half is widened before the shift, otherwise its bits would be lost: high 1 and low 0
// give 4294967296.
uint64_t sizeOf(const TPluginPanelItem& it) {
  return static_cast<uint64_t>(it.FindData.nFileSizeHigh) << 32 | it.FindData.nFileSizeLow;
}

uint64_t timeOf(const FILETIME& t) {
  return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// Items of one panel may carry different numbers of custom columns, or none, so a missing column
// or a null string shows as an empty cell.
std::string customColumn(const TPluginPanelItem& it, int n) {
  if (!it.CustomColumnData || n < 0 || n >= it.CustomColumnNumber) return {};
  const char* s = it.CustomColumnData[n];
  return s ? std::string(s) : std::string();
}

// The host's own order for a sort mode; a three-way answer.
int hostCompare(const TPluginPanelItem& a, const TPluginPanelItem& b, int mode) {
  // Answers through < alone, so it serves numbers and strings. A minus in front turns the order
  // round: for sizes 100 and 200 it gives -1, negated to 1, and the larger item comes first.
  auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  int c = 0;
  switch (mode) {
    case SM_EXT: c = three(extensionOf(nameOf(a)), extensionOf(nameOf(b))); break;
    case SM_MTIME:
      c = -three(timeOf(a.FindData.ftLastWriteTime), timeOf(b.FindData.ftLastWriteTime));
      break;
    case SM_CTIME:
      c = -three(timeOf(a.FindData.ftCreationTime), timeOf(b.FindData.ftCreationTime));
      break;
    case SM_ATIME:
      c = -three(timeOf(a.FindData.ftLastAccessTime), timeOf(b.FindData.ftLastAccessTime));
      break;
    case SM_SIZE: c = -three(sizeOf(a), sizeOf(b)); break;
    case SM_DESCR:
      c = three(std::string(a.Description ? a.Description : ""),
                std::string(b.Description ? b.Description : ""));
      break;
    case SM_NUMLINKS: c = three(a.NumberOfLinks, b.NumberOfLinks); break;
    default: break;
  }
  // Equal keys fall back to the name, as do modes without a case above. Strings compare byte by
  // byte, so "B" comes before "a".
  if (c == 0) c = three(nameOf(a), nameOf(b));
  return c;
}

}  // namespace

// The list starts empty rather than null, so items() and item counts work before the first
// reread(). The sort mode is taken unchecked here; refreshInfo() replaces it once the plugin's
// flags are known.
PluginPanel::PluginPanel(PluginModule& module, HANDLE32 handle, int sortMode)
    : module_(module), handle_(handle), sortMode_(sortMode) {
  display_ = std::make_shared<const std::vector<TPluginPanelItem>>();
  columns_ = parseColumns("N", "0", nullptr);
}

// This may still call FreeFindData, so the module must outlive the panel.
PluginPanel::~PluginPanel() { freeBlock(); }

// The fields are cleared before the plugin is called, so a nested call finds haveBlock_ false and
// cannot hand the same block back twice. An empty or null block from a successful read is handed
// back too.
void PluginPanel::freeBlock() {
  if (!haveBlock_) return;
  haveBlock_ = false;
  TPluginPanelItem* block = block_;
  int32_t n = blockCount_;
  block_ = nullptr;
  blockCount_ = 0;
  if (module_.exports().FreeFindData) module_.exports().FreeFindData(handle_, block, n);
}

// The shown items go first because their pointers lead into the block, then the block while the
// handle is still open, and ClosePlugin last. closed_ is set before that call, so later calls to
// reread(), refreshInfo(), processKey() or close() return at once.
void PluginPanel::close() {
  if (closed_) return;
  display_ = std::make_shared<const std::vector<TPluginPanelItem>>();
  resetItems(0);
  freeBlock();
  closed_ = true;
  if (module_.exports().ClosePlugin) module_.exports().ClosePlugin(handle_);
}

void PluginPanel::refreshInfo() {
  if (closed_ || !module_.exports().GetOpenPluginInfo) return;
  TOpenPluginInfo info;
  // Fields the plugin leaves alone read as null or 0, which the tests below take as "not given".
  std::memset(&info, 0, sizeof info);
  info.StructSize = sizeof info;
  module_.exports().GetOpenPluginInfo(handle_, &info);
  flags_ = info.Flags;
  // The first of panel title, format and module name that is given wins, and a folder is added
  // behind it: "Archive" with folder "src" shows "Archive: src". The text is copied, so the
  // plugin's strings are not needed afterwards.
  title_ = info.PanelTitle ? info.PanelTitle : (info.Format ? info.Format : module_.name());
  if (info.CurDir && *info.CurDir) title_ += ": " + std::string(info.CurDir);
  if (info.PanelModesArray && info.PanelModesNumber > 0) {
    int mode = 0;
    // The start mode is a digit character, so '3' means index 3. With only two modes in the array
    // that is out of range and mode 0 is used.
    if (info.StartPanelMode >= '0' && info.StartPanelMode <= '9') mode = info.StartPanelMode - '0';
    if (mode >= info.PanelModesNumber) mode = 0;
    const TPanelMode& m = info.PanelModesArray[mode];
    columns_ = parseColumns(m.ColumnTypes, m.ColumnWidths, m.ColumnTitles);
  } else {
    columns_ = parseColumns("N", "0", nullptr);
  }
  // Labels of the previous call are dropped first, so a key the plugin no longer names gets the
  // host's label again.
  for (auto& row : keyBar_) row.fill(std::nullopt);
  if (const TKeyBarTitles* kb = info.KeyBar) {
    // The rows must stand in the order that KeyBarLabels describes, since the row number is the
    // only link between them.
    const char* const* rows[7] = {kb->Titles,       kb->CtrlTitles,      kb->AltTitles,
                                  kb->ShiftTitles,  kb->CtrlShiftTitles, kb->AltShiftTitles,
                                  kb->CtrlAltTitles};
    for (size_t r = 0; r < 7; ++r)
      for (size_t k = 0; k < KEYBAR_KEYS; ++k)
        if (rows[r][k]) keyBar_[r][k] = std::string(rows[r][k]);
  }
  // The plugin's start sort counts only until a block has been read. Later calls leave the user's
  // own choice alone.
  if (info.StartSortMode > SM_DEFAULT && info.StartSortMode <= SM_NUMLINKS && !haveBlock_) {
    sortMode_ = info.StartSortMode;
    reversed_ = info.StartSortOrder != 0;
  }
  // A sort taken over from the files shown before that this panel cannot do.
  if (!sortsBy(sortMode_)) {
    sortMode_ = SM_NAME;
    reversed_ = false;
  }
}

// Depends on flags_, so the answer is meaningful only after refreshInfo() has run.
bool PluginPanel::sortsBy(int mode) const {
  const bool bySizeOrTime =
      mode == SM_MTIME || mode == SM_CTIME || mode == SM_ATIME || mode == SM_SIZE;
  return !bySizeOrTime || (flags_ & OPIF_NOSIZEORTIME) == 0;
}

void PluginPanel::sortItems(std::vector<TPluginPanelItem>& items) const {
  if (sortMode_ == SM_UNSORTED) {
    // Expects the items in the plugin's order, which reread() and setSort() provide by copying
    // from the block. Reversing an already reversed list would undo it.
    if (reversed_) std::reverse(items.begin(), items.end());
    return;
  }
  PFN_Compare compare = module_.exports().Compare;
  const int mode = sortMode_;
  const bool rev = reversed_;
  const HANDLE32 h = handle_;
  // Only "a before b" is asked; the plugin's answer wins unless it says -2 (the host's rule).
  auto less = [&](const TPluginPanelItem& a, const TPluginPanelItem& b) {
    // Reversing swaps the two items instead of negating the answer, so equal items are still "not
    // before" each other. For a = "a" and b = "b" reversed, "b" is compared with "a", the answer
    // is 1, and a does not come first.
    const TPluginPanelItem& x = rev ? b : a;
    const TPluginPanelItem& y = rev ? a : b;
    if (compare) {
      int32_t r = compare(h, &x, &y, static_cast<uint32_t>(mode));
      if (r != -2) return r < 0;
    }
    return hostCompare(x, y, mode) < 0;
  };
  mergeSort(items, less);
}

void PluginPanel::reread() {
  if (closed_) return;
  refreshInfo();
  TPluginPanelItem* block = nullptr;
  int32_t n = 0;
  // The old block is still held here, so after a failure its items and their pointers stay usable.
  if (!module_.exports().GetFindData(handle_, &block, &n, 0)) return;  // failure: keep the old list
  std::vector<TPluginPanelItem> items;
  // These are shallow copies: descriptions and custom columns still point to the plugin's memory,
  // which is why the block is kept as long as the list.
  if (block && n > 0) items.assign(block, block + n);
  sortItems(items);
  // Saved before resetItems() adjusts both to the new count, then set again below.
  int cursor = cursor_, top = top_;
  if (!everRead_) {  // the panel opens: the cursor starts on the item the plugin names
    // Searched after sorting, because the cursor needs the item's place in display order. Without
    // a marked item the cursor stays where it was.
    const auto current = std::find_if(items.begin(), items.end(), [](const TPluginPanelItem& i) {
      return (i.Flags & PPIF_CURRENT) != 0;
    });
    if (current != items.end()) cursor = static_cast<int>(current - items.begin());
    everRead_ = true;
  }
  // The new list replaces the old one before the old block is freed, so the panel never shows
  // items whose pointers are gone.
  display_ = std::make_shared<const std::vector<TPluginPanelItem>>(std::move(items));
  freeBlock();
  block_ = block;
  blockCount_ = n;
  haveBlock_ = true;
  resetItems(static_cast<int>(display_->size()));
  setCursor(cursor);
  setTop(top);
}

void PluginPanel::setSort(int mode, bool reversed) {
  sortMode_ = mode;
  reversed_ = reversed;
  // The shared list is const and may be held by other readers, so a copy is sorted and swapped in.
  // They keep the list they took.
  std::vector<TPluginPanelItem> items(*display_);
  // The plugin's own order is the block's.
  if (mode == SM_UNSORTED && haveBlock_ && block_ && blockCount_ > 0)
    items.assign(block_, block_ + blockCount_);
  sortItems(items);
  display_ = std::make_shared<const std::vector<TPluginPanelItem>>(std::move(items));
  // Selection marks go by index and would point to other items after sorting, so they are cleared.
  resetItems(static_cast<int>(display_->size()));
}

bool PluginPanel::processKey(int key) {
  if (closed_ || !module_.exports().ProcessKey) return false;
  uint32_t state = 0;
  // The modifier bits are taken from the full key, because the mask below removes them.
  if (key & KEY_CTRL) state |= PKF_CONTROL;
  if (key & KEY_ALT) state |= PKF_ALT;
  if (key & KEY_SHIFT) state |= PKF_SHIFT;
  int base = key & KEY_BASE_MASK;
  // The plugin sees the numpad's plus and minus as the ordinary ones, so it has one key to test
  // for each.
  if (base == KEY_NUMPAD_ADD) base = KEY_ADD;
  if (base == KEY_NUMPAD_SUBTRACT) base = KEY_SUBTRACT;
  return module_.exports().ProcessKey(handle_, base, state) != 0;
}

// Empty when nothing is selected and there is no current item. The pointers inside the copies end
// with the next reread().
std::vector<TPluginPanelItem> PluginPanel::chosenItems() const {
  std::vector<TPluginPanelItem> out;
  for (int i : selectedOrCurrent()) out.push_back(item(i));
  return out;
}

bool PluginPanel::canPut() const { return module_.exports().PutFiles != nullptr; }
bool PluginPanel::canDelete() const { return module_.exports().DeleteFiles != nullptr; }

std::string PluginPanel::cellText(int index, const Column& column) const {
  const TPluginPanelItem& it = item(index);
  switch (column.kind) {
    case Column::Kind::Name: return nameOf(it);
    case Column::Kind::Description: return it.Description ? std::string(it.Description) : "";
    case Column::Kind::Custom: return customColumn(it, column.custom);
    case Column::Kind::Size:
      // A folder shows a word in place of its size.
      return (it.FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? msg(Msg::SizeFolder)
                                                                       : groupDigits(sizeOf(it));
    default: return "";
  }
}

std::string PluginPanel::itemName(int index) const { return nameOf(item(index)); }

bool PluginPanel::isFolder(int index) const {
  return (item(index).FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

uint64_t PluginPanel::itemSize(int index) const { return sizeOf(item(index)); }

std::string PluginPanel::infoText(int index) const {
  const TPluginPanelItem& it = item(index);
  std::string info = nameOf(it);
  // The description leads, two spaces before the name, as in "Backup  a.zip".
  if (it.Description && *it.Description) info = std::string(it.Description) + "  " + info;
  return info;
}

char PluginPanel::sortLetter() const { return sortModeLetter(sortMode_, reversed_); }

}  // namespace lv
