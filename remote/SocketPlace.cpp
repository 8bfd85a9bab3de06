// SocketPlace.cpp: the socket's folder and the peer check.
#include "remote/SocketPlace.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lirovanto::remote {

// Derives the socket's place from the environment and the effective uid, and judges that place and
// the peer at its other end. prepareSocketFolder makes the folder and narrows its mode, while
// placeProblem only looks and names the first fault it meets, folder before socket. An
// XDG_RUNTIME_DIR that is unset, empty or relative falls back to /tmp.
std::string socketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/lirovanto";
  return "/tmp/lirovanto-" + std::to_string(::geteuid());
}

std::string socketPath() { return socketFolder() + "/player.sock"; }

std::string prepareSocketFolder(const std::string& folder) {
  // An entry that exists already, of whatever kind, passes here and is judged by the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return folder + ": " + std::strerror(errno);
  struct stat st {};
  // lstat, so that a symbolic link is judged itself and not the folder it leads to.
  if (::lstat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder + ": not a folder";
  if (st.st_uid != ::geteuid()) return folder + ": belongs to another user";
  // 0755 & 077 is 055, so the folder is closed; 0700 gives 0 and needs no chmod.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return folder + ": " + std::strerror(errno);
  return {};
}

std::string placeProblem(const std::string& folder, const std::string& path) {
  struct Part {
    const std::string& name;
    const char* what;  // how the message names it
    bool folder;
  };
  for (const Part& part :
       {Part{folder, "the socket folder ", true}, Part{path, "the socket ", false}}) {
    struct stat st {};
    // A missing folder ends the check before the socket is looked at.
    if (::lstat(part.name.c_str(), &st) != 0) return {};
    const bool kind = part.folder ? S_ISDIR(st.st_mode) : S_ISSOCK(st.st_mode);
    if (!kind)
      return part.what + part.name + (part.folder ? " is not a folder" : " is not a socket");
    if (st.st_uid != ::geteuid()) return part.what + part.name + " belongs to another user";
    // 0755 & 022 is 0 and passes; 0666 & 022 is 022 and is refused.
    if ((st.st_mode & 022) != 0) return part.what + part.name + " can be written by other users";
  }
  return {};
}

bool peerAllowed(uid_t peer, uid_t own) { return peer == own; }

long peerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return static_cast<long>(credentials.uid);
}

}  // namespace lirovanto::remote
