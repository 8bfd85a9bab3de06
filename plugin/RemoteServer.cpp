// RemoteServer.cpp: starting and stopping the remote server with the player's commands.
#include "plugin/RemoteServer.h"

#include <memory>
#include <stdexcept>

#include "plugin/RemoteCommands.h"
#include "remote/Server.h"
#include "remote/SocketPlace.h"
#include "trace/Trace.h"

namespace {

// Written by SetStartupInfo and ExitFAR only, on the host's main thread.
std::unique_ptr<lirovanto::remote::Server> Server;

void Note(const std::string& Text) { TraceLog(Text, trDebugNoHeader, "", 128); }

}  // namespace

void RemoteServerStart() {
  const std::string folder = lirovanto::remote::socketFolder();
  if (const std::string problem = lirovanto::remote::prepareSocketFolder(folder);
      !problem.empty()) {
    Note("No remote control: " + problem);
    return;
  }
  try {
    Server = std::make_unique<lirovanto::remote::Server>(lirovanto::remote::socketPath(),
                                                         &RunRemoteCommand);
  } catch (const std::exception& e) {
    Note(std::string("No remote control: ") + e.what());
  }
}

void RemoteServerStop() { Server.reset(); }
