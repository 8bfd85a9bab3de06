// FilePanel.cpp: reading, sorting and showing a folder.
#include "panels/FilePanel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

#include "panels/MergeSort.h"
#include "ui/HostMessages.h"

namespace lv {
namespace {

// Lists a folder of the file system as panel entries. Changing the folder, rereading it and
// changing the sort order all end in install, which sorts the entries and then finds the selection
// and the cursor again by name, since indexes mean nothing after a sort. readFolder builds a
// separate list and throws on failure, so changeFolder leaves the old listing intact, while reread
// climbs to a parent folder instead. Names that only begin with a dot, such as ".profile", count
// as having no extension.
std::string extensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Folds only the ASCII letters and compares other bytes by value; a name that is the beginning of
// another comes first. Names that differ only in case are settled by their bytes, "README" before
// "readme", so 0 means identical and the order does not depend on how the folder was read.
int compareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Seconds since 1970 as a FILETIME (100 ns steps since 1601).
FILETIME toFileTime(time_t t) {
  // The seconds between the two epochs are added before scaling, so time 0 becomes
  // 116444736000000000, which is then split into its low and high 32 bits.
  uint64_t v = (static_cast<uint64_t>(t) + 11644473600ull) * 10000000ull;
  return FILETIME{static_cast<uint32_t>(v & 0xFFFFFFFFu), static_cast<uint32_t>(v >> 32)};
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) {
  // The root already ends in a slash: "/" and "etc" give "/etc".
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string parentFolder(const std::string& folder) {
  size_t slash = folder.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return folder.substr(0, slash);
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name column has width 0 and so takes the cells the other three leave. An unreadable start
// folder does not make the constructor fail, because reread moves up to one that can be read.
FilePanel::FilePanel(std::string folder) : folder_(std::move(folder)) {
  columns_ = parseColumns("N,S,D,T", "0,10,8,5", nullptr);
  reread();
}

std::vector<FileEntry> FilePanel::readFolder(const std::string& folder) const {
  DIR* d = ::opendir(folder.c_str());
  if (!d) throw std::runtime_error(std::strerror(errno));
  std::vector<FileEntry> out;
  // The root gets no ".." entry, as there is nowhere to go up to.
  if (folder != "/") {
    FileEntry up;
    up.name = "..";
    up.folder = up.up = true;
    out.push_back(up);
  }
  int fd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    FileEntry f;
    f.name = e->d_name;
    struct stat st {};
    // The entry itself is examined first, without following a link; otherwise a link could not be
    // told from its target. If this fails, the name is still listed, as a file of size 0.
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      f.link = S_ISLNK(st.st_mode);
      if (f.link) {
        struct stat target {};
        // A link shows its target's type, size and time, so a link to a folder can be entered. A
        // broken link keeps its own data.
        if (::fstatat(fd, e->d_name, &target, 0) == 0) st = target;
      }
      f.folder = S_ISDIR(st.st_mode);
      f.size = static_cast<uint64_t>(st.st_size);
      f.mtime = st.st_mtime;
      f.links = static_cast<uint32_t>(st.st_nlink);
    }
    out.push_back(std::move(f));
  }
  ::closedir(d);
  return out;
}

void FilePanel::sortEntries() {
  // Compared before anything else and not affected by the reverse order, so ".." stays on top and
  // folders stay above files.
  auto rank = [](const FileEntry& e) { return e.up ? 0 : (e.folder ? 1 : 2); };
  int mode = sortMode_;
  bool rev = reversed_;
  auto less = [&](const FileEntry& a, const FileEntry& b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    // With no entry less than another, the stable merge sort keeps the order within each rank as
    // it was.
    if (mode == SM_UNSORTED) return false;
    int c = 0;
    switch (mode) {
      case SM_EXT: c = compareNoCase(extensionOf(a.name), extensionOf(b.name)); break;
      // Newest first, and likewise largest first for sizes; the reversed flag turns both round.
      case SM_MTIME: c = a.mtime == b.mtime ? 0 : (a.mtime > b.mtime ? -1 : 1); break;
      case SM_SIZE: c = a.size == b.size ? 0 : (a.size > b.size ? -1 : 1); break;
      default: break;
    }
    // Equal keys fall back to the name, and SM_NAME itself gets its order here.
    if (c == 0) c = compareNoCase(a.name, b.name);
    return rev ? c > 0 : c < 0;
  };
  mergeSort(entries_, less);
}

void FilePanel::install(std::vector<FileEntry> entries, const std::string& cursorName,
                        const std::vector<std::string>& selectedNames, int cursorFallback) {
  entries_ = std::move(entries);
  sortEntries();
  // Clears every selection flag, so the names can be marked only after this and after the sort.
  resetItems(static_cast<int>(entries_.size()));
  for (int i = 0; i < count(); ++i)
    if (std::find(selectedNames.begin(), selectedNames.end(),
                  entries_[static_cast<size_t>(i)].name) != selectedNames.end())
      setSelected(i, true);
  if (cursorName.empty() || !findName(cursorName)) setCursor(cursorFallback);
}

void FilePanel::changeFolder(const std::string& folder, const std::string& cursorName) {
  // May throw, and therefore comes before any member is changed.
  std::vector<FileEntry> entries = readFolder(folder);
  folder_ = folder;
  top_ = 0;
  install(std::move(entries), cursorName, {}, 0);
}

void FilePanel::reread() {
  std::string cursorName = cursor_ < count() ? entries_[static_cast<size_t>(cursor_)].name : "";
  std::vector<std::string> selectedNames;
  for (int i = 0; i < count(); ++i)
    if (isSelected(i)) selectedNames.push_back(entries_[static_cast<size_t>(i)].name);
  // The folder being tried; folder_ keeps the old path until a read succeeds.
  std::string folder = folder_;
  for (;;) {
    try {
      std::vector<FileEntry> entries = readFolder(folder);
      bool same = folder == folder_;
      // Must run before folder_ is replaced: when "/a/b" cannot be read and "/a" is shown, the
      // cursor looks for "b" there.
      if (!same) cursorName = baseName(folder_);
      folder_ = folder;
      // Selected names belong to the old folder and are dropped when another one is shown.
      install(std::move(entries), cursorName, same ? selectedNames : std::vector<std::string>{},
              cursor_);
      return;
    } catch (const std::exception&) {
      // With even the root unreadable, the panel becomes empty, which also ends the loop.
      if (folder == "/") {
        folder_ = "/";
        entries_.clear();
        resetItems(0);
        return;
      }
      folder = parentFolder(folder);
    }
  }
}

void FilePanel::enter() {
  if (cursor_ >= count()) return;
  const FileEntry& e = entries_[static_cast<size_t>(cursor_)];
  if (e.up) {
    goUp();
    return;
  }
  if (!e.folder) return;
  changeFolder(joinPath(folder_, e.name));
}

void FilePanel::goUp() {
  if (folder_ == "/") return;
  // Puts the cursor on the folder just left.
  changeFolder(parentFolder(folder_), baseName(folder_));
}

void FilePanel::setSort(int mode, bool reversed) {
  std::string cursorName = cursor_ < count() ? entries_[static_cast<size_t>(cursor_)].name : "";
  std::vector<std::string> selectedNames;
  for (int i = 0; i < count(); ++i)
    if (isSelected(i)) selectedNames.push_back(entries_[static_cast<size_t>(i)].name);
  sortMode_ = mode;
  reversed_ = reversed;
  // install takes its list by value, so entries_ is moved out, sorted and moved back without
  // reading the disk.
  install(std::move(entries_), cursorName, selectedNames, cursor_);
}

bool FilePanel::findName(const std::string& name) {
  for (int i = 0; i < count(); ++i)
    if (entries_[static_cast<size_t>(i)].name == name) {
      setCursor(i);
      return true;
    }
  return false;
}

std::vector<TPluginPanelItem> FilePanel::itemsForPlugin() const {
  std::vector<TPluginPanelItem> items;
  for (int i : selectedOrCurrent()) {
    const FileEntry& e = entries_[static_cast<size_t>(i)];
    if (e.up) continue;
    TPluginPanelItem it;
    // Zeroes the fields not set below and leaves the copied name ended by a zero byte.
    std::memset(&it, 0, sizeof it);
    it.FindData.dwFileAttributes = e.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    it.FindData.ftLastWriteTime = toFileTime(e.mtime);
    // The size is split in two halves: 5368709120 bytes give high 1 and low 1073741824.
    it.FindData.nFileSizeHigh = static_cast<uint32_t>(e.size >> 32);
    it.FindData.nFileSizeLow = static_cast<uint32_t>(e.size & 0xFFFFFFFFu);
    // Names are at most 255 bytes here; the field holds 260.
    std::memcpy(it.FindData.cFileName, e.name.data(),
                std::min(e.name.size(), sizeof it.FindData.cFileName - 1));
    it.NumberOfLinks = e.links;
    items.push_back(it);
  }
  return items;
}

std::string FilePanel::title() const { return folder_; }

std::string FilePanel::cellText(int index, const Column& column) const {
  const FileEntry& e = entry(index);
  char buf[32];
  switch (column.kind) {
    case Column::Kind::Name: return e.name;
    case Column::Kind::Size:
      if (e.up) return msg(Msg::SizeUp);
      if (e.folder) return msg(Msg::SizeFolder);
      // From 1000000000 bytes on, the size is shown in whole units of 1048576, rounded down: that
      // very size reads "953 M".
      return e.size < 1000000000ull ? groupDigits(e.size) : groupDigits(e.size >> 20) + " M";
    case Column::Kind::Date:
    case Column::Kind::Time: {
      if (e.up) return "";
      struct tm tmv {};
      localtime_r(&e.mtime, &tmv);
      if (column.kind == Column::Kind::Date)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", tmv.tm_mday, tmv.tm_mon + 1,
                      tmv.tm_year % 100);
      else
        std::strftime(buf, sizeof buf, "%H:%M", &tmv);
      return buf;
    }
    default: return "";
  }
}

std::string FilePanel::infoText(int index) const {
  const FileEntry& e = entry(index);
  std::string info = e.name;
  if (e.up) return info;
  info += "  " +
          (e.folder ? msg(Msg::InfoFolder) : msgCount(Msg::ByteCount, e.size, groupDigits(e.size)));
  if (e.link) info += "  " + msg(Msg::InfoLink);
  return info;
}

char FilePanel::sortLetter() const { return sortModeLetter(sortMode_, reversed_); }

}  // namespace lv
