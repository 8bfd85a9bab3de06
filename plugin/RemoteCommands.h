// RemoteCommands.h: what the player does for each request of the remote command (the
// protocol is described in remote/Protocol.h).
#pragma once

#include <stop_token>
#include <string>
#include <vector>

// Carries out one request and returns the answer's words. Runs on a worker thread of the
// remote server, beside other requests; it reaches the player only through the engine's
// operations and the playlist's add code, holds no lock while calling them, and throws
// std::runtime_error for a request it refuses. Stop asks a long request (an add) to end. It
// never waits for the user: what a box would say there becomes the error answered, and a note
// on the status line.
std::vector<std::string> RunRemoteCommand(const std::vector<std::string>& Words,
                                          std::stop_token Stop);
