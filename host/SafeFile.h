// SafeFile.h: how every piece writes a file that a name (typed by the user, or a setting)
// gives, so that no other user can steer the write and a crash leaves the old file or the new
// one, never half of it. Header-only.
//
// - Symbolic links at the name are followed when this user or root made them; a link another
//   user planted is refused (it could point at any file of ours).
// - The folder is then used only through a descriptor. The new content goes to an unnamed file
//   (O_TMPFILE), or where that is not offered to a fresh, unpredictable name created with
//   O_CREAT|O_EXCL|O_NOFOLLOW; it is locked while written, synced, given the name
//   ".NAME.partial-XXXXXXXXXX" and renamed over NAME.
// - A folder in which another user could replace the file before the rename (writable by
//   others and not sticky, or sticky but owned by another user) is refused.
// - A writer killed on the way leaves at most such a partial file; the next write of the same
//   name removes it (its lock is gone), and also the "NAME.tmp<pid>" files of earlier versions
//   whose process is gone.
// - An existing file keeps its owner, mode, hard links and extended attributes: when a new file
//   cannot keep them, the old one is overwritten in place, its space reserved first.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lirovanto::files {

// Why a name is not written although the system would allow it.
enum class Refusal {
  None,
  SharedFolder,    // another user could replace the file in its folder before the rename
  ForeignLink,     // the name is a symbolic link made by another user
  NotRegularFile,  // the name leads to a folder, a device, a FIFO or a socket
};

// What a name leads to, and how a write of it went.
struct FileOutcome {
  std::string path;  // the file the name leads to once this user's links are followed
  bool exists = false;
  int error = 0;  // errno of a failure
  Refusal refusal = Refusal::None;

  bool ok() const { return error == 0 && refusal == Refusal::None; }
};

namespace detail {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = -1;
  }
  // Closes and reports the close's own failure (a write error may show only there).
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

inline bool madeByUs(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// Whether a user other than this one could add, remove or rename entries of the folder. A
// group-writable folder of this user's own primary group counts as private.
inline bool othersCanReplace(const struct stat& folder) {
  const bool othersWrite = (folder.st_mode & S_IWOTH) != 0 ||
                           ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid());
  if (!othersWrite) return false;
  if ((folder.st_mode & S_ISVTX) == 0) return true;
  return !madeByUs(folder.st_uid);  // sticky: only entries' owners and the folder's owner may
}

// The name resolved to a folder descriptor and an entry of it.
struct Resolved {
  Fd folder;
  std::string name;
  struct stat entry {};  // valid when outcome.exists
  FileOutcome outcome;
};

inline Resolved resolve(std::string path) {
  Resolved r;
  for (int hops = 0; hops < 40; ++hops) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    r.name = slash == std::string::npos ? path : path.substr(slash + 1);
    r.outcome.path = path;
    if (r.name.empty() || r.name == "." || r.name == "..") {
      r.outcome.error = EISDIR;
      return r;
    }
    r.folder = Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!r.folder) {
      r.outcome.error = errno;
      return r;
    }
    r.outcome.exists =
        ::fstatat(r.folder.get(), r.name.c_str(), &r.entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (!r.outcome.exists && errno != ENOENT) {
      r.outcome.error = errno;
      return r;
    }
    if (!r.outcome.exists || !S_ISLNK(r.entry.st_mode)) {
      struct stat info {};
      if (::fstat(r.folder.get(), &info) != 0) {
        r.outcome.error = errno;
      } else if (othersCanReplace(info)) {
        r.outcome.refusal = Refusal::SharedFolder;
      } else if (r.outcome.exists && !S_ISREG(r.entry.st_mode)) {
        r.outcome.refusal = Refusal::NotRegularFile;
      }
      return r;
    }
    if (!madeByUs(r.entry.st_uid)) {
      r.outcome.refusal = Refusal::ForeignLink;
      return r;
    }
    std::string target(static_cast<std::size_t>(r.entry.st_size > 0 ? r.entry.st_size : 0) + 256,
                       '\0');
    const ssize_t n = ::readlinkat(r.folder.get(), r.name.c_str(), target.data(), target.size());
    if (n < 0) {
      r.outcome.error = errno;
      return r;
    }
    target.resize(static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : (folder == "/" ? "" : folder) + "/" + target;
  }
  r.outcome.error = ELOOP;
  return r;
}

inline constexpr std::size_t kRandomLength = 10;

// The part of a partial file's name before its random letters.
inline std::string partialPrefix(const std::string& name) {
  constexpr std::size_t room = NAME_MAX - kRandomLength - sizeof(".partial-") - 1;
  return "." + name.substr(0, room) + ".partial-";
}

inline std::string randomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLength] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only the name's uniqueness rests on this; O_EXCL keeps the creation safe anyway.
    static std::atomic<unsigned> counter{0};
    const auto seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(seed >> (i % 4 * 8));
  }
  std::string text;
  for (unsigned char b : bytes) text += kLetters[b % (sizeof kLetters - 1)];
  return text;
}

// Removes `entry` when it is a regular file of this user that no writer holds locked.
inline void removeIfAbandoned(int folder, const std::string& entry) {
  Fd fd(::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat held {
  }, named{};
  if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
      held.st_uid != ::geteuid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  if (::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    ::unlinkat(folder, entry.c_str(), 0);
  }
}

// The partial files that killed writers of `name` left in the folder.
inline void removeLeftovers(int folder, const std::string& name) {
  const std::string prefix = partialPrefix(name);
  const std::string legacy = name + ".tmp";
  std::vector<std::string> found;
  {
    DIR* dir = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir == nullptr) return;
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view entry = e->d_name;
      if (entry.size() == prefix.size() + kRandomLength && entry.starts_with(prefix)) {
        found.emplace_back(entry);
      } else if (entry.size() > legacy.size() && entry.starts_with(legacy) &&
                 entry.size() - legacy.size() < 10 &&
                 entry.find_first_not_of("0123456789", legacy.size()) == std::string_view::npos) {
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(entry.substr(legacy.size()))));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) found.emplace_back(entry);
      }
    }
    ::closedir(dir);
  }
  for (const std::string& entry : found) removeIfAbandoned(folder, entry);
}

// A new file for the content, locked: unnamed when allowed and the file system offers that
// (tempName stays empty), else under a fresh partial name.
inline Fd createPartial(int folder, const std::string& name, mode_t mode, bool allowUnnamed,
                        std::string& tempName) {
  tempName.clear();
  if (allowUnnamed) {
    Fd fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd) {
      ::flock(fd.get(), LOCK_EX);
      return fd;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = partialPrefix(name) + randomLetters();
    Fd fd(::openat(folder, tempName.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd) {
      if (errno == EEXIST) continue;
      break;
    }
    ::flock(fd.get(), LOCK_EX);
    struct stat st {};
    // Another writer's clean-up may have removed it before the lock: then take another name.
    if (::fstat(fd.get(), &st) == 0 && st.st_nlink > 0) return fd;
  }
  tempName.clear();
  return Fd();
}

// Gives an unnamed file a partial name of its own.
inline bool nameUnnamed(int fd, int folder, const std::string& name, std::string& tempName) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = partialPrefix(name) + randomLetters();
    if (::linkat(fd, "", folder, tempName.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST &&
        ::linkat(AT_FDCWD, self.c_str(), folder, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) break;
  }
  tempName.clear();
  return false;
}

inline bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new file renamed over the name. False (nothing changed) when it cannot be done.
inline bool replaceByRename(Resolved& r, std::string_view bytes, mode_t newMode,
                            bool allowUnnamed = true) {
  const struct stat* old = r.outcome.exists ? &r.entry : nullptr;
  std::string tempName;
  Fd fd = createPartial(r.folder.get(), r.name, old ? 0600 : newMode, allowUnnamed, tempName);
  if (!fd) return false;
  struct stat made {};
  bool ok = writeAll(fd.get(), bytes) && ::fstat(fd.get(), &made) == 0;
  if (ok && old) {
    // The owner first: changing it clears set-id bits, which the mode then puts back.
    if (made.st_uid != old->st_uid || made.st_gid != old->st_gid) {
      ok = ::fchown(fd.get(), old->st_uid, old->st_gid) == 0;
    }
    ok = ok && ::fchmod(fd.get(), old->st_mode & 07777) == 0;
  }
  ok = ok && ::fsync(fd.get()) == 0;
  if (ok && tempName.empty() && !nameUnnamed(fd.get(), r.folder.get(), r.name, tempName)) {
    // Unnamed files cannot be named here (no /proc): write under a partial name instead.
    fd.reset();
    return replaceByRename(r, bytes, newMode, false);
  }
  ok = ok && ::renameat(r.folder.get(), tempName.c_str(), r.folder.get(), r.name.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    if (!tempName.empty()) ::unlinkat(r.folder.get(), tempName.c_str(), 0);
    errno = saved;
    return false;
  }
  ::fsync(r.folder.get());
  return true;
}

// Overwrites the file itself, so that its links, owner, mode and attributes stay. The space is
// reserved first, so a full disk fails before the old content is touched.
inline bool writeInPlace(const Resolved& r, std::string_view bytes) {
  Fd fd(::openat(r.folder.get(), r.name.c_str(),
                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat now {};
  if (!fd || ::fstat(fd.get(), &now) != 0) return false;
  if (now.st_dev != r.entry.st_dev || now.st_ino != r.entry.st_ino || !S_ISREG(now.st_mode)) {
    errno = ESTALE;  // replaced since it was looked at
    return false;
  }
  const int reserved =
      bytes.empty() ? 0 : ::posix_fallocate(fd.get(), 0, static_cast<off_t>(bytes.size()));
  if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {  // the last two: not offered
    errno = reserved;
    return false;
  }
  if (!writeAll(fd.get(), bytes) || ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 ||
      ::fsync(fd.get()) != 0) {
    return false;
  }
  return fd.close();
}

}  // namespace detail

// What `path` leads to: the file a write would change, whether it exists, and why a write
// would be refused.
inline FileOutcome inspectFile(const std::string& path) { return detail::resolve(path).outcome; }

// Writes `bytes` as the whole content of the file `path` leads to (see the top of this file).
// A new file gets `newMode` less the umask.
inline FileOutcome saveFile(const std::string& path, std::string_view bytes,
                            mode_t newMode = 0666) {
  detail::Resolved r = detail::resolve(path);
  if (!r.outcome.ok()) return r.outcome;
  detail::removeLeftovers(r.folder.get(), r.name);
  const bool keepsEverything =
      !r.outcome.exists ||
      (r.entry.st_nlink == 1 && ::llistxattr(r.outcome.path.c_str(), nullptr, 0) <= 0);
  if (keepsEverything && detail::replaceByRename(r, bytes, newMode)) return r.outcome;
  if (!r.outcome.exists || !detail::writeInPlace(r, bytes)) r.outcome.error = errno;
  return r.outcome;
}

// Opens the file `path` leads to for appending (O_WRONLY | O_APPEND | O_NONBLOCK), creating it
// with `mode` when `create` is set and it is not there. Refused with EPERM: another user's link
// at the name, or a folder where another user could swap the file; with EACCES: a regular file
// of another user. The descriptor, or -1 with errno set.
inline int openForAppending(const std::string& path, bool create, mode_t mode = 0600) {
  detail::Resolved r = detail::resolve(path);
  if (r.outcome.error != 0) {
    errno = r.outcome.error;
    return -1;
  }
  if (r.outcome.refusal == Refusal::ForeignLink || r.outcome.refusal == Refusal::SharedFolder) {
    errno = EPERM;
    return -1;
  }
  const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  detail::Fd fd(::openat(r.folder.get(), r.name.c_str(), flags | (create ? O_CREAT : 0), mode));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return -1;
  if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) {
    errno = EACCES;
    return -1;
  }
  return fd.release();
}

}  // namespace lirovanto::files
