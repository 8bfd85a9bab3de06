// SocketPlace.h: where the player's socket lives, and who may talk to it.
//
// The socket is "player.sock" in the user's own folder $XDG_RUNTIME_DIR/lirovanto/ (without
// XDG_RUNTIME_DIR: /tmp/lirovanto-UID/). The folder is the user's alone (0700); the player
// also checks every peer's credentials, so another user is refused even where the folder's
// permissions were widened. The remote command checks the same from its side before it says
// anything: a folder or socket another user made, or may replace, and a peer that runs as
// another user are refused.
#pragma once

#include <sys/types.h>

#include <string>

namespace lirovanto::remote {

std::string socketFolder();
std::string socketPath();

// Makes the folder (0700) or checks it: a real folder, owned by this user, closed to others.
// Returns "" when it is fit, else why not.
std::string prepareSocketFolder(const std::string& folder);

// Why a client of this user must not talk to the socket `path` in `folder`, "" when it may:
// each must belong to this user, be what it should (a real folder, a socket, no symbolic
// link) and be closed to other users' writing. One that does not exist is no reason here (the
// connection then finds no player).
std::string placeProblem(const std::string& folder, const std::string& path);

// Whether a peer of uid `peer` may control the player of uid `own`: only the same user.
bool peerAllowed(uid_t peer, uid_t own);
// The peer's uid of a connected UNIX socket; -1 when it cannot be read.
long peerUid(int fd);

}  // namespace lirovanto::remote
