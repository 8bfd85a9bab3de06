// RemoteServer.cpp: starting and stopping the remote server with the player's commands.
#include "plugin/RemoteServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "playback/StatusNotice.h"
#include "playlist/AddMusic.h"
#include "plugin/RemoteCommands.h"
#include "plugin/RemoteMessages.h"
#include "plugin/core/PlayerState.h"
#include "remote/Server.h"
#include "remote/SocketPlace.h"
#include "trace/Trace.h"

namespace {

// Written by SetStartupInfo and ExitFAR only, on the host's main thread.
std::unique_ptr<lirovanto::remote::Server> Server;

// Long enough to be read in the status line once.
constexpr std::chrono::seconds NoRemoteShown{15};

// Why there is no remote control: in the trace, and once in the status line.
void TellNoRemote(const std::string& Reason, const std::string& Shown) {
  TraceLog("No remote control: " + Reason, trDebugNoHeader, "", 128);
  ShowStatusNotice(Shown, NoRemoteShown);
  PlayerWakeMonitor();
}

// Whether the folder is there but is not this user's own folder.
bool ForeignFolder(const std::string& Folder) {
  struct stat st {};
  return ::lstat(Folder.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid());
}

}  // namespace

void RemoteServerStart() {
  const std::string folder = lirovanto::remote::socketFolder();
  if (const std::string problem = lirovanto::remote::prepareSocketFolder(folder);
      !problem.empty()) {
    TellNoRemote(problem, ForeignFolder(folder) ? FilledMsg(MsgRemoteFolder, folder)
                                                : FilledMsg(MsgRemoteFailed, problem));
    return;
  }
  try {
    Server = std::make_unique<lirovanto::remote::Server>(lirovanto::remote::socketPath(),
                                                         &RunRemoteCommand);
  } catch (const lirovanto::remote::SocketTaken& e) {
    TellNoRemote(e.what(), GetMsg(MsgRemoteTaken));
  } catch (const std::exception& e) {
    TellNoRemote(e.what(), FilledMsg(MsgRemoteFailed, e.what()));
  }
}

void RemoteServerStop() { Server.reset(); }
