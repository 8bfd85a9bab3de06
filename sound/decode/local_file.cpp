// local_file.cpp: checked opening and reading of local files.
#include "local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../base/sound_error.h"

namespace lirovanto::sound {
namespace {

// Opens a path only when it names a non-empty regular file, and reads from the resulting
// descriptor. The file type is checked by name before the open and again on the descriptor, and
// failed system calls on the opening path become SoundErrors through one errno table. Reads don't
// throw: they report failure as -1.
FMOD_RESULT resultForErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return FMOD_ERR_FILE_NOTFOUND;
    case EACCES:
    case EPERM: return FMOD_ERR_FILE_ACCESS;
    case ENOMEM: return FMOD_ERR_MEMORY;
    default: return FMOD_ERR_FILE_BAD;
  }
}

// Repeats the type check on the descriptor itself, since the name may lead to something else by
// now; emptiness is tested only here.
void checkOpened(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw SoundError(resultForErrno(errno), path);
  if (!S_ISREG(info.st_mode)) throw SoundError(FMOD_ERR_FILE_NOTREGULAR, path);
  if (info.st_size == 0) throw SoundError(FMOD_ERR_FORMAT, "empty file");
}

}  // namespace

int openLocalFile(const std::string& path) {
  if (path.empty()) throw SoundError(FMOD_ERR_FILE_NOTFOUND, "empty file name");
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw SoundError(resultForErrno(errno), path);
  if (!S_ISREG(info.st_mode)) throw SoundError(FMOD_ERR_FILE_NOTREGULAR, path);
  // O_NONBLOCK: should the name have turned into a FIFO since the check, opening returns
  // at once instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw SoundError(resultForErrno(errno), path);
  try {
    checkOpened(fd, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

long readLocalFile(int fd, void* buffer, unsigned long size) noexcept {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    // A read interrupted by a signal starts again; other errors leave errno set for the caller.
    if (errno != EINTR) return -1;
  }
}

}  // namespace lirovanto::sound
