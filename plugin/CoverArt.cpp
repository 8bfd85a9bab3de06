// CoverArt.cpp: finding a track's cover, and the cache folder's files, written as another user
// or a planted link can never redirect them.
#include "plugin/CoverArt.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::array<std::string_view, 6> ImageExtensions = {"jpg", "jpeg", "png",
                                                             "gif", "webp", "bmp"};

// A descriptor closed when it goes out of scope.
class TFd {
 public:
  explicit TFd(int Fd) : Fd_(Fd) {}
  ~TFd() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd_; }
  // Closes now; false when the close reported an error (a write that did not reach the file).
  bool Close() {
    const int fd = Fd_;
    Fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int Fd_;
};

std::string Hex(std::uint64_t Value, int Digits) {
  constexpr char Digit[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(Digits), '0');
  for (int i = Digits - 1; i >= 0; --i, Value >>= 4)
    text[static_cast<std::size_t>(i)] = Digit[Value & 0xF];
  return text;
}

// FNV-1a, 64 bits: equal pictures get equal names.
std::uint64_t PictureHash(std::string_view Bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : Bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string_view ExtensionOf(std::string_view Type) {
  if (Type == "image/jpeg") return ".jpg";
  if (Type == "image/png") return ".png";
  if (Type == "image/gif") return ".gif";
  if (Type == "image/webp") return ".webp";
  if (Type == "image/bmp") return ".bmp";
  if (Type == "image/tiff") return ".tiff";
  return ".img";
}

// Makes each missing folder of Path (absolute) with mode 0700; false when one cannot be made.
bool MakeFolders(const std::string& Path) {
  for (std::size_t slash = Path.find('/', 1);; slash = Path.find('/', slash + 1)) {
    const std::string part = Path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// The cache folder opened as a descriptor, when it is a folder of the user's own, closed to
// everyone else (it is closed again when widened); -1 otherwise.
int OpenOwnFolder(const std::string& Folder) {
  if (Folder.empty() || Folder[0] != '/' || !MakeFolders(Folder)) return -1;
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
      ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A temporary name nobody can guess ahead.
bool RandomName(std::string& Name) {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
  Name = ".cover-" + Hex(random, 16) + ".tmp";
  return true;
}

bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t written = ::write(Fd, Bytes.data(), Bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes Bytes as Name into the folder Folder: into a new file of a temporary name, created
// exclusively (never through a link), then renamed over whatever Name was.
bool WriteNew(int Folder, const std::string& Name, std::string_view Bytes) {
  std::string temporary;
  if (!RandomName(temporary)) return false;
  TFd file(::openat(Folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600));
  if (file.Get() < 0) return false;
  const bool written = WriteAll(file.Get(), Bytes) && ::fsync(file.Get()) == 0 && file.Close();
  if (written && ::renameat(Folder, temporary.c_str(), Folder, Name.c_str()) == 0) return true;
  ::unlinkat(Folder, temporary.c_str(), 0);
  return false;
}

bool IsImageName(std::string_view Name, std::string_view Stem) {
  if (Name.size() <= Stem.size() + 1 || Name[Stem.size()] != '.' ||
      ::strncasecmp(Name.data(), Stem.data(), Stem.size()) != 0) {
    return false;
  }
  const std::string extension(Name.substr(Stem.size() + 1));
  for (const std::string_view known : ImageExtensions) {
    if (extension.size() == known.size() &&
        ::strncasecmp(extension.c_str(), known.data(), known.size()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string CoverCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/lirovanto";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/lirovanto";
  return {};
}

std::string CachedCover(const std::string& Folder, std::string_view Picture,
                        std::string_view Type) noexcept {
  try {
    if (Picture.empty()) return {};
    TFd folder(OpenOwnFolder(Folder));
    if (folder.Get() < 0) return {};
    const std::string name =
        "cover-" + Hex(PictureHash(Picture), 16) + std::string(ExtensionOf(Type));
    struct stat info {};
    const bool there = ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                       static_cast<std::uint64_t>(info.st_size) == Picture.size();
    if (!there && !WriteNew(folder.Get(), name, Picture)) return {};
    return Folder + "/" + name;
  } catch (...) {
    return {};
  }
}

std::string CoverBeside(const std::string& TrackFile) noexcept {
  try {
    const std::size_t slash = TrackFile.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = TrackFile.substr(0, slash + 1);
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (!listing) return {};
    std::string cover, folderPicture;
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      std::string* found = IsImageName(name, "cover")    ? &cover
                           : IsImageName(name, "folder") ? &folderPicture
                                                         : nullptr;
      if (found == nullptr) continue;
      struct stat info {};
      const std::string path = folder + std::string(name);
      // Of several, the first by name, so that the choice does not change between looks.
      if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          (found->empty() || path < *found)) {
        *found = path;
      }
    }
    return !cover.empty() ? cover : folderPicture;
  } catch (...) {
    return {};
  }
}

std::string CoverOf(const std::string& TrackFile, const TTrackTags& Tags) noexcept {
  if (!Tags.Picture.empty()) {
    std::string cached = CachedCover(CoverCacheFolder(), Tags.Picture, Tags.PictureType);
    if (!cached.empty()) return cached;
  }
  return CoverBeside(TrackFile);
}
