// SoundServer.cpp: starting, watching and ending a private PulseAudio server.
#include "testsupport/SoundServer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/Wait.h"

namespace lirovanto::testsupport {

// Runs a PulseAudio daemon that detaches from the test and is therefore followed through files in
// its folder: the socket shows that it is up, the pid file tells whom to signal, and the log feeds
// report(). The environment has to point at the folder before the launch, because server and
// clients derive their paths from it; it is not restored afterwards.
bool SoundServer::useFolder(const std::string& folder) {
  if (::chmod(folder.c_str(), 0700) != 0) return false;
  ::setenv("HOME", folder.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  ::unsetenv("PULSE_SERVER");
  return true;
}

SoundServer::SoundServer(const std::string& folder, bool sharedMemory) : folder_(folder) {
  start(sharedMemory);
}

// ownFolder_ is declared before folder_, so its path exists when folder_ is initialised, and it
// outlives the destructor's body, which ends the server.
SoundServer::SoundServer() : ownFolder_(std::in_place, "pulse"), folder_(ownFolder_->path()) {
  start(false);
}

void SoundServer::start(bool sharedMemory) {
  if (!useFolder(folder_)) return;
  // With -n the default startup script is skipped, so just the two modules named here are loaded.
  std::vector<std::string> argv = {"pulseaudio",
                                   "-D",
                                   "--system=false",
                                   "--exit-idle-time=-1",
                                   "-n",
                                   "--realtime=no",
                                   "--high-priority=no",
                                   "--no-cpu-limit",
                                   "--log-target=file:" + folder_ + "/server.log",
                                   "--log-level=info",
                                   "--load=module-null-sink sink_name=out",
                                   "--load=module-native-protocol-unix"};
  if (!sharedMemory) argv.push_back("--disable-shm=yes");
  const std::string socket = folder_ + "/pulse/native";
  started_ = runProgram(argv) && eventually([&] { return ::access(socket.c_str(), F_OK) == 0; });
}

SoundServer::~SoundServer() {
  if (!ended_) end(SIGTERM);
}

void SoundServer::kill() { end(SIGKILL); }

pid_t SoundServer::pid() const {
  // Text without a number gives 0, which callers must rule out: kill() with pid 0 would signal the
  // caller's own process group.
  return static_cast<pid_t>(std::atol(readFile(folder_ + "/pulse/pid").c_str()));
}

void SoundServer::end(int signal) {
  const pid_t server = pid();
  if (server > 0 && ::kill(server, signal) == 0) {
    // Signal 0 delivers nothing and only probes for the process; a detached daemon is no child to
    // wait for.
    eventually([&] { return ::kill(server, 0) != 0; });
  }
  ended_ = true;  // the pid file is stale now: its pid, maybe reused, is never signalled again
}

std::string SoundServer::report() const {
  const pid_t server = pid();
  const std::string log = readFile(folder_ + "/server.log");
  // Keeps the last 2000 bytes: a log of 5000 starts at 3000, a shorter one at 0.
  return std::string(server > 0 && ::kill(server, 0) == 0 ? "server running" : "server gone") +
         "; end of its log:\n" + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

pid_t startRecording(const std::string& rawFile, int channels) {
  return startProgram({"parec", "-d", "out.monitor", "--latency-msec=10", "--raw", "--format=s16le",
                       "--rate=44100", "--channels=" + std::to_string(channels)},
                      rawFile);
}

}  // namespace lirovanto::testsupport
