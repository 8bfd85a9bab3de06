// RemoteCommands.h: what the player does for each request of the remote command (the
// protocol is described in remote/Protocol.h).
#pragma once

#include <string>
#include <vector>

// Carries out one request and returns the answer's words. Runs on the remote server's thread;
// it reaches the player only through the engine's operations and the playlist's add code,
// holds no lock while calling them, and throws std::runtime_error for a request it refuses. It
// never waits for the user: what a box would say there becomes the error answered, and a note
// on the status line.
std::vector<std::string> RunRemoteCommand(const std::vector<std::string>& Words);
