// Server.cpp: listening, the poll loop and the connections.
#include "remote/Server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "remote/SocketPlace.h"

namespace lirovanto::remote {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    throw std::runtime_error(path + ": the socket's path is too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Whether a player answers at `path` now.
bool answered(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Removes a socket left behind by a player that is gone; refuses to replace anything else.
void replaceStale(const std::string& path, const sockaddr_un& address) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISSOCK(st.st_mode)) throw std::runtime_error(path + ": in the way, not a socket");
  if (answered(address)) throw std::runtime_error(path + ": another player answers there");
  ::unlink(path.c_str());
}

int listenAt(const std::string& path) {
  const sockaddr_un address = addressOf(path);
  replaceStale(path, address);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    const std::string reason = path + ": " + std::strerror(errno);
    ::close(fd);
    throw std::runtime_error(reason);
  }
  ::chmod(path.c_str(), 0600);
  return fd;
}

// A short answer to a connection that is closed at once; it is not waited for.
void sendAndClose(int fd, const std::vector<std::string>& words) {
  const std::string line = encodeLine(words);
  [[maybe_unused]] ssize_t sent = ::send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(fd);
}

// poll()'s timeout until `wake`: -1 (no timeout) for time_point::max(), nobody connected.
int timeoutUntil(Clock::time_point wake) {
  if (wake == Clock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
}

}  // namespace

struct Server::Client {
  int fd = -1;
  Clock::time_point deadline;
  std::string input;
  std::string output;  // the answer, once there is one
  bool answered = false;
  bool done = false;  // to be closed
};

Server::Server(std::string path, Handler handler, Limits limits)
    : path_(std::move(path)), handler_(std::move(handler)), limits_(limits) {
  listenFd_ = listenAt(path_);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
    throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  }
  thread_ = std::thread([this] { run(); });
}

Server::~Server() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_);
  ::unlink(path_.c_str());
}

void Server::run() {
  std::vector<Client> clients;
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign({{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}});
    Clock::time_point wake = Clock::time_point::max();
    for (const Client& client : clients) {
      fds.push_back({client.fd, static_cast<short>(client.answered ? POLLOUT : POLLIN), 0});
      wake = std::min(wake, client.deadline);
    }
    if (::poll(fds.data(), fds.size(), timeoutUntil(wake)) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) break;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const short events = fds[i + 2].revents;
      if (events == 0) continue;
      if (clients[i].answered) {
        write(clients[i]);
      } else {
        read(clients[i]);
      }
    }
    const Clock::time_point after = Clock::now();
    for (Client& client : clients) {
      if (client.done || after < client.deadline) continue;
      if (!client.answered)
        sendAndClose(client.fd, {"error", "request timed out"});
      else
        ::close(client.fd);
      client.done = true;
    }
    std::erase_if(clients, [](const Client& client) { return client.done; });
    if (fds[1].revents != 0) accept(clients);
  }
  for (Client& client : clients) ::close(client.fd);
}

void Server::accept(std::vector<Client>& clients) {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: all taken; anything else: the next poll tells again
    const long uid = peerUid(fd);
    if (uid < 0 || !peerAllowed(static_cast<uid_t>(uid), ::geteuid())) {
      sendAndClose(fd, {"error", "permission denied"});
    } else if (clients.size() >= limits_.maxClients) {
      sendAndClose(fd, {"error", "too many connections"});
    } else {
      Client& client = clients.emplace_back();
      client.fd = fd;
      client.deadline = Clock::now() + limits_.clientTime;
    }
  }
}

void Server::read(Client& client) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {  // gone before its request was complete
      ::close(client.fd);
      client.done = true;
      return;
    }
    client.input.append(buffer, static_cast<std::size_t>(got));
    const std::size_t end = client.input.find('\n');
    if (end != std::string::npos && end <= limits_.maxRequest) {
      std::optional<std::vector<std::string>> words = decodeLine({client.input.data(), end});
      if (!words) return answer(client, {"error", "malformed request"});
      try {
        return answer(client, handler_(*words));
      } catch (const std::exception& e) {
        return answer(client, {"error", e.what()});
      } catch (...) {
        return answer(client, {"error", "the request failed"});
      }
    }
    if (client.input.size() > limits_.maxRequest)
      return answer(client, {"error", "request too long"});
  }
}

void Server::answer(Client& client, std::vector<std::string> words) {
  client.output = encodeLine(words);
  client.answered = true;
  client.input.clear();
  ::shutdown(client.fd, SHUT_RD);
  write(client);
}

void Server::write(Client& client) {
  while (!client.output.empty()) {
    const ssize_t sent =
        ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (sent < 0) break;
    client.output.erase(0, static_cast<std::size_t>(sent));
  }
  ::close(client.fd);
  client.done = true;
}

}  // namespace lirovanto::remote
