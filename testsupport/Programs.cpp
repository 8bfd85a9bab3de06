// Programs.cpp: starting, stopping and reading child programs.
#include "testsupport/Programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

extern char** environ;

namespace lirovanto::testsupport {
namespace {

// posix_spawn's file actions, released with the object.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void open(int fd, const char* path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0644);
  }
  // The copy made in the child stays open across exec even when `from` is marked close-on-exec.
  void dup(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  void close(int fd) { posix_spawn_file_actions_addclose(&actions_, fd); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The pointers lead into argv's own strings, so argv must outlive the call; it needs at least the
// program's name. The list ends with the null that exec expects.
pid_t spawn(const std::vector<std::string>& argv, const FileActions& actions) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

int waitStatus(pid_t pid) {
  int status = 0;
  // A signal caught by the test can interrupt the wait, which then starts again; other errors give
  // -1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// The sign is tested first so that waitStatus()'s -1 is not decoded as a status. A raw status of
// 768 gives 3; an end by a signal gives -1.
int exitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string readAll(int fd) {
  std::string text;
  std::array<char, 4096> buffer;
  ssize_t got;
  // End of file comes only when every write end of the pipe is closed.
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

pid_t startProgram(const std::vector<std::string>& argv, const std::string& outputFile,
                   const std::string& errorFile) {
  FileActions actions;
  actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.open(STDOUT_FILENO, outputFile.empty() ? "/dev/null" : outputFile.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC);
  actions.open(STDERR_FILENO, errorFile.empty() ? "/dev/null" : errorFile.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC);
  return spawn(argv, actions);
}

bool runProgram(const std::vector<std::string>& argv) {
  const pid_t pid = startProgram(argv);
  return pid > 0 && exitCode(waitStatus(pid)) == 0;
}

int stopProgram(pid_t pid) {
  // startProgram()'s -1 must not reach kill(), where 0 and -1 address whole groups of processes.
  // The result is the raw wait status: 15 when SIGTERM itself ended the program, without a core
  // dump.
  if (pid <= 0) return -1;
  ::kill(pid, SIGTERM);
  return waitStatus(pid);
}

bool haveProgram(const std::string& name) { return runProgram({"sh", "-c", "command -v " + name}); }

ProgramRun runCapturing(const std::vector<std::string>& argv, const std::string& input) {
  int in[2], out[2], err[2];
  // Close-on-exec leaves the child only its three copies. If it inherited the write end of its own
  // input, it would never see that input end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }
  FileActions actions;
  actions.dup(in[0], STDIN_FILENO);
  actions.dup(out[1], STDOUT_FILENO);
  actions.dup(err[1], STDERR_FILENO);
  const pid_t pid = spawn(argv, actions);
  // The parent must drop the child's ends before reading, or readAll() would wait for ever on
  // write ends held here. When the start failed, both reads then return empty at once.
  for (int fd : {in[0], out[1], err[1]}) ::close(fd);
  ProgramRun run;
  // The input is written in one go before any output is read; closing the pipe afterwards tells
  // the program that its input is complete.
  if (pid > 0) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  run.out = readAll(out[0]);
  run.err = readAll(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  if (pid > 0) run.code = exitCode(waitStatus(pid));
  return run;
}

std::string shellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
      out.append(buffer.data(), got);
    }
    ::pclose(pipe);
  }
  return out;
}

}  // namespace lirovanto::testsupport
