// MusicFolder.cpp: walking a folder tree for music.
#include "playlist/MusicFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "playlist/NaturalOrder.h"

namespace {

std::string Lower(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

// The extension in lower case without the dot, "" when the name has none.
std::string Extension(std::string_view FileName) {
  const std::size_t dot = FileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return Lower(FileName.substr(dot + 1));
}

bool OneOf(const std::string& Word, std::initializer_list<std::string_view> Words) {
  return std::find(Words.begin(), Words.end(), Word) != Words.end();
}

bool AudioExtension(const std::string& Ext) {
  return OneOf(Ext, {"mp3", "mp2",  "mp1",  "mpga", "ogg", "oga", "opus", "flac", "wav",  "wave",
                     "aif", "aiff", "aifc", "m4a",  "m4b", "mp4", "aac",  "wma",  "asf",  "wv",
                     "ape", "mpc",  "tta",  "ac3",  "dts", "mka", "webm", "caf",  "au",   "snd",
                     "mod", "s3m",  "xm",   "it",   "mtm", "669", "umx",  "mid",  "midi", "spx"});
}

// Extensions that are never audio, so that covers, booklets and logs cost no open.
bool OtherExtension(const std::string& Ext) {
  return OneOf(Ext, {"jpg", "jpeg", "png", "gif", "bmp", "webp",    "tif", "tiff", "txt",
                     "nfo", "log",  "cue", "pdf", "htm", "html",    "xml", "json", "md",
                     "doc", "docx", "sfv", "md5", "ffp", "accurip", "db",  "ini",  "url",
                     "lnk", "zip",  "rar", "7z",  "gz",  "exe",     "lrc", "sh",   "iso"});
}

// The first bytes of the containers the sound library reads.
bool AudioMagic(const std::string& FullName) {
  std::array<unsigned char, 12> head{};
  const int fd = ::open(FullName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const ssize_t got = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (got < 4) return false;
  const auto starts = [&](const char* Magic, std::size_t At = 0) {
    const std::size_t length = std::strlen(Magic);
    return static_cast<std::size_t>(got) >= At + length &&
           std::memcmp(head.data() + At, Magic, length) == 0;
  };
  const bool mpegSync = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
  const bool asf = head[0] == 0x30 && head[1] == 0x26 && head[2] == 0xB2 && head[3] == 0x75;
  return mpegSync || asf || starts("ID3") || starts("fLaC") || starts("OggS") || starts("RIFF") ||
         starts("FORM") || starts("ftyp", 4) || starts("wvpk") || starts("MAC ") ||
         starts("Extended Module") || starts("IMPM") || starts("caff");
}

struct TEntryLists {
  std::vector<std::string> Files, Folders;
};

// What kind of thing a folder entry is, following a symbolic link, and whether it is one.
enum class TKind { File, Folder, Other };
struct TEntryKind {
  TKind Kind = TKind::Other;
  bool Link = false;
};

TEntryKind KindOf(int FolderFd, const dirent& Entry) {
  if (Entry.d_type == DT_REG) return {TKind::File, false};
  if (Entry.d_type == DT_DIR) return {TKind::Folder, false};
  if (Entry.d_type != DT_LNK && Entry.d_type != DT_UNKNOWN) return {};
  struct stat status {};
  bool link = Entry.d_type == DT_LNK;
  if (!link) {
    if (::fstatat(FolderFd, Entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
    link = S_ISLNK(status.st_mode);
  }
  if (::fstatat(FolderFd, Entry.d_name, &status, 0) != 0) return {};
  if (S_ISREG(status.st_mode)) return {TKind::File, link};
  return {S_ISDIR(status.st_mode) ? TKind::Folder : TKind::Other, link};
}

// The real name of a folder (no symbolic link in it), "" when it cannot be found.
std::string RealName(const std::string& Folder) {
  char* real = ::realpath(Folder.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string name = real;
  std::free(real);
  return name;
}

// Whether the folder named Real lies in the tree of Root (both real names), or is Root.
bool InTree(const std::string& Real, const std::string& Root) {
  if (Real.empty() || Root.empty()) return false;
  if (Root == "/") return true;
  return Real == Root || (Real.size() > Root.size() && Real.compare(0, Root.size(), Root) == 0 &&
                          Real[Root.size()] == '/');
}

class TWalker {
 public:
  // Root is the real name of the folder the walk starts in.
  TWalker(TFolderWalk& Walk, const TWalkGoing& Going, std::string Root)
      : Walk_(Walk), Going_(Going), Root_(std::move(Root)) {}

  // Walks one folder (its name ends in '/'), then its subfolders; false once told to stop.
  bool Walk(const std::string& Folder) {
    TEntryLists entries;
    switch (List(Folder, entries)) {
      case TListing::Read: break;
      case TListing::Seen: return true;
      case TListing::Unreadable: Walk_.Unreadable.push_back(Folder); return true;
    }
    for (std::string& name : entries.Files) {
      std::string fullName = Folder + name;
      const bool audio = !IsPlaylistFileName(name) && MayBeAudio(name, fullName);
      (audio ? Walk_.Files : Walk_.NotAudio).push_back(std::move(fullName));
      ++Walk_.Looked;
      if (Going_ && !Going_(Walk_, Folder)) return false;
    }
    for (const std::string& name : entries.Folders) {
      if (!Walk(Folder + name + '/')) return false;
    }
    return true;
  }

 private:
  enum class TListing { Read, Seen, Unreadable };

  // Reads the names of a folder in natural order, unless it was walked already through
  // another name. A symbolic link to a folder outside the walk's tree is passed over.
  TListing List(const std::string& Folder, TEntryLists& Entries) {
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return TListing::Unreadable;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      ::close(fd);
      return TListing::Unreadable;
    }
    if (!Seen_.insert({status.st_dev, status.st_ino}).second) {
      ::close(fd);
      return TListing::Seen;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return TListing::Unreadable;
    }
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;  // ".", ".." and hidden names
      const TEntryKind kind = KindOf(fd, *entry);
      switch (kind.Kind) {
        case TKind::File: Entries.Files.emplace_back(entry->d_name); break;
        case TKind::Folder:
          if (!kind.Link || InTree(RealName(Folder + entry->d_name), Root_))
            Entries.Folders.emplace_back(entry->d_name);
          break;
        case TKind::Other: break;
      }
    }
    ::closedir(dir);
    std::sort(Entries.Files.begin(), Entries.Files.end(), NaturalLess);
    std::sort(Entries.Folders.begin(), Entries.Folders.end(), NaturalLess);
    return TListing::Read;
  }

  TFolderWalk& Walk_;
  const TWalkGoing& Going_;
  const std::string Root_;
  std::set<std::pair<dev_t, ino_t>> Seen_;
};

}  // namespace

bool IsPlaylistFileName(std::string_view FileName) {
  return OneOf(Extension(FileName), {"m3u", "m3u8", "pls"});
}

bool MayBeAudio(std::string_view FileName, const std::string& FullName) {
  const std::string ext = Extension(FileName);
  if (AudioExtension(ext)) return true;
  return !OtherExtension(ext) && AudioMagic(FullName);
}

TFolderWalk WalkMusicFolder(const std::string& Folder, const TWalkGoing& Going) {
  TFolderWalk walk;
  std::string start = Folder;
  if (start.empty() || start.back() != '/') start += '/';
  // A link the user chose is followed: the tree is where it leads.
  TWalker walker(walk, Going, RealName(start));
  walk.Stopped = !walker.Walk(start);
  return walk;
}
