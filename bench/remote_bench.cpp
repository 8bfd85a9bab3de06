// remote_bench.cpp: the round trip of a remote request, median and 99th percentile over 1,000
// calls each: (1) connect, "status", answer, through the player's socket server, against a
// bare blocking UNIX-socket echo doing the same exchange; (2) the whole lirovanto-remote
// status command, against starting /bin/true. Prints microseconds and the ratios.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "remote/Protocol.h"
#include "remote/Server.h"
#include "remote/SocketPlace.h"
#include "testsupport/ScratchFolder.h"

namespace {

// Measures how long a status request takes at two levels, a socket exchange and a whole program
// run, each next to a minimal reference doing the same kind of work. Every series goes through
// measure, which makes the same number of calls and reduces them to a median and a 99th
// percentile. The echo reference runs first and is gone before the real server starts; that server
// then stays up to the end, for the direct exchanges as well as for the started programs.
constexpr int kCalls = 1000;

struct Figures {
  double median, p99;
};

// Times each call by itself and sorts the results. With 1,000 samples the median is index 500 and
// the 99th percentile index 990, so nine samples lie beyond it.
Figures measure(const std::function<void()>& call) {
  std::vector<double> us;
  for (int i = 0; i < kCalls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    call();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

sockaddr_un address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The structure starts zeroed and the last byte is never written, so the path always ends in a
  // null.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  return a;
}

// One exchange as the command makes it: connect, send the line, read until the line ends.
void exchange(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un a = address(path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) std::abort();
  const std::string request = lirovanto::remote::encodeLine({"status"});
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) std::abort();
  char buffer[512];
  std::string answer;
  // A stream socket may deliver the answer in pieces, so reading goes on until a newline has come.
  // A closed connection or an error ends the loop too.
  while (answer.find('\n') == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
}

// The reference: a blocking server that answers every connection with a fixed line.
class EchoServer {
 public:
  // Binds and listens before the thread starts, so a client can connect as soon as the constructor
  // returns, even if accept has not been reached yet.
  explicit EchoServer(std::string path) : path_(std::move(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = address(path_);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16))
      std::abort();
    thread_ = std::thread([this] {
      // Serves exactly as many connections as measure makes. With fewer clients the thread would
      // stay in accept and the join in the destructor would never return.
      for (int i = 0; i < kCalls; ++i) {
        const int client = ::accept(fd_, nullptr, nullptr);
        char buffer[512];
        [[maybe_unused]] ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        const char answer[] = "ok playing 1000 60000 1 2 100 Title\n";
        // One less than the array size leaves out the terminating null, so the answer ends with
        // its newline.
        [[maybe_unused]] ssize_t sent = ::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  ~EchoServer() {
    thread_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
  }

 private:
  std::string path_;
  int fd_;
  std::thread thread_;
};

void runProgram(const char* program, const std::vector<const char*>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>(program)};
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    if (::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    ::execv(program, argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, and the parent aborts on the 127.
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void print(const char* what, Figures ours, Figures reference) {
  std::printf(
      "%-44s median %8.1f us  p99 %8.1f us   reference median %8.1f us  p99 %8.1f us"
      "   ratio %.2f / %.2f\n",
      what, ours.median, ours.p99, reference.median, reference.p99, ours.median / reference.median,
      ours.p99 / reference.p99);
  std::fflush(stdout);  // a forked child must not write the buffer out again
}

}  // namespace

int main() {
  lirovanto::testsupport::ScratchFolder scratch("remote-bench");
  ::setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
  lirovanto::remote::prepareSocketFolder(lirovanto::remote::socketFolder());
  const std::string path = lirovanto::remote::socketPath();

  // Declared outside the block so that the figures outlast the echo server, whose thread and
  // socket are gone before the next series.
  Figures reference{};
  {
    EchoServer echo(scratch / "echo.sock");
    reference = measure([&] { exchange(scratch / "echo.sock"); });
  }
  // The handler returns a fixed answer, so the series times the transport and not a player's work.
  lirovanto::remote::Server server(path, [](const std::vector<std::string>&, std::stop_token) {
    return std::vector<std::string>{"ok", "playing", "1000", "60000", "1", "2", "100", "Title"};
  });
  print("status through the socket server", measure([&] { exchange(path); }), reference);

  // Each call covers fork, exec, the run and the wait for its end; /bin/true below shows how much
  // of that is process start alone.
  const Figures program = measure([] { runProgram(LIROVANTO_REMOTE_PROGRAM, {"status"}); });
  const Figures nothing = measure([] { runProgram("/bin/true", {}); });
  print("lirovanto-remote status (whole program)", program, nothing);
  return 0;
}
