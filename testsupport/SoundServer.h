// SoundServer.h: a PulseAudio server of the test's own, in a folder of its own, with a null
// sink "out" whose monitor a recorder reads.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "testsupport/ScratchFolder.h"

namespace lirovanto::testsupport {

class SoundServer {
 public:
  // Starts the server in `folder` (see useFolder) and waits until it takes clients. An
  // ordinary-priority server without the CPU-time watchdog: on a busy test machine a real-time
  // server would starve the tests, and the watchdog could end it. Without shared memory unless
  // asked: a process that reaches the server both through the ALSA plugin and through its own
  // client can make the server abort on a shared-memory block it does not know
  // ("memblock_replace_import" assertion); blocks over the socket avoid that.
  explicit SoundServer(const std::string& folder, bool sharedMemory = false);
  // The same in a scratch folder of its own, removed once the server has ended.
  SoundServer();
  // Ends the server (SIGTERM) and waits until it is gone.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool started() const { return started_; }
  const std::string& folder() const { return folder_; }
  // Ends the server at once, as a crash would.
  void kill();
  // Whether the server still runs, and the end of its log: for a client that cannot reach it.
  std::string report() const;

  // Points this process and the programs it starts at a server in `folder` (HOME,
  // XDG_RUNTIME_DIR, no PULSE_SERVER), which becomes private to the user (0700); whether
  // there is one yet or not. False when the folder's mode cannot be set.
  static bool useFolder(const std::string& folder);

 private:
  void start(bool sharedMemory);
  pid_t pid() const;  // from the pid file
  void end(int signal);

  std::optional<ScratchFolder> ownFolder_;
  std::string folder_;
  bool started_ = false;
  bool ended_ = false;
};

// Records the null sink's monitor with parec into `rawFile` (signed 16-bit, 44.1 kHz,
// `channels` channels, no header); the recorder's pid, to be ended with stopProgram.
pid_t startRecording(const std::string& rawFile, int channels);

}  // namespace lirovanto::testsupport
