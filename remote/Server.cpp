// Server.cpp: listening, the poll loop, the connections and the workers that run the handler.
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
  if (answered(address)) throw SocketTaken(path + ": another player answers there");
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
  Clock::time_point deadline;  // time_point::max() while its handler runs
  std::string input;
  std::string output;     // the answer, once there is one
  std::uint64_t job = 0;  // the handler running for it, 0 for none
  bool answered = false;
  bool done = false;  // to be closed
};

// One request's handler on its worker thread. `answer` and `finished` are written by the
// worker under jobsLock_; `worker` and `stop` belong to the server thread (and the destructor,
// once that thread has ended).
struct Server::Job {
  std::uint64_t id = 0;
  std::stop_source stop;
  std::thread worker;
  std::vector<std::string> answer;
  bool finished = false;
};

Server::Server(std::string path, Handler handler, Limits limits)
    : path_(std::move(path)), handler_(std::move(handler)), limits_(limits) {
  listenFd_ = listenAt(path_);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  answerFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0 || answerFd_ < 0) {
    const std::string reason = std::string("eventfd: ") + std::strerror(errno);
    for (int fd : {listenFd_, wakeFd_, answerFd_})
      if (fd >= 0) ::close(fd);
    ::unlink(path_.c_str());
    throw std::runtime_error(reason);
  }
  thread_ = std::thread([this] { run(); });
}

Server::~Server() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
  thread_.join();  // it tells the running handlers to stop and waits for them
  ::close(listenFd_);
  ::close(wakeFd_);
  ::close(answerFd_);
  ::unlink(path_.c_str());
}

void Server::run() {
  // Only this thread adds or removes jobs; the workers write their answers under jobsLock_.
  std::vector<Client> clients;
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign({{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {answerFd_, POLLIN, 0}});
    Clock::time_point wake = Clock::time_point::max();
    for (const Client& client : clients) {
      // While its handler runs, only the client's hang-up (POLLHUP, always reported) counts:
      // a client that merely ends its writing still waits for the answer.
      const short events = client.answered ? POLLOUT : client.job != 0 ? 0 : POLLIN;
      fds.push_back({client.fd, events, 0});
      wake = std::min(wake, client.deadline);
    }
    if (::poll(fds.data(), fds.size(), timeoutUntil(wake)) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const short events = fds[i + 3].revents;
      if (events == 0) continue;
      if (clients[i].answered) {
        write(clients[i]);
      } else if (clients[i].job != 0) {
        hangUp(clients[i]);
      } else {
        read(clients[i]);
      }
    }
    if (fds[2].revents != 0) collectAnswers(clients);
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
  finishJobs(clients);
  for (Client& client : clients) {
    if (!client.done) ::close(client.fd);
  }
}

void Server::finishJobs(std::vector<Client>& clients) {
  for (Job& job : jobs_) job.stop.request_stop();
  for (Job& job : jobs_) {
    job.worker.join();  // its answer is complete now
    for (Client& client : clients) {
      if (client.job != job.id || client.done) continue;
      sendAndClose(client.fd, job.answer);  // not waited for: the server is stopping
      client.done = true;
    }
  }
  jobs_.clear();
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
        return startJob(client, std::move(*words));
      } catch (const std::exception& e) {  // no thread to be had
        return answer(client, {"error", e.what()});
      }
    }
    if (client.input.size() > limits_.maxRequest)
      return answer(client, {"error", "request too long"});
  }
}

void Server::startJob(Client& client, std::vector<std::string> words) {
  Job* job = nullptr;
  {
    std::lock_guard lock(jobsLock_);
    job = &jobs_.emplace_back();
    job->id = nextJob_++;
  }
  job->worker = std::thread([this, job, words = std::move(words), stop = job->stop.get_token()] {
    std::vector<std::string> answer;
    try {
      answer = handler_(words, stop);
    } catch (const std::exception& e) {
      answer = {"error", e.what()};
    } catch (...) {
      answer = {"error", "the request failed"};
    }
    {
      std::lock_guard lock(jobsLock_);
      job->answer = std::move(answer);
      job->finished = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(answerFd_, &one, sizeof one);
  });
  client.job = job->id;
  client.deadline = Clock::time_point::max();
}

void Server::hangUp(Client& client) {
  for (Job& job : jobs_) {  // only this thread adds or removes jobs
    if (job.id == client.job) job.stop.request_stop();
  }
  ::close(client.fd);
  client.done = true;
}

void Server::collectAnswers(std::vector<Client>& clients) {
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t got = ::read(answerFd_, &count, sizeof count);
  std::list<Job> finished;
  {
    std::lock_guard lock(jobsLock_);
    for (auto job = jobs_.begin(); job != jobs_.end();) {
      const auto next = std::next(job);
      if (job->finished) finished.splice(finished.end(), jobs_, job);
      job = next;
    }
  }
  for (Job& job : finished) {
    job.worker.join();
    for (Client& client : clients) {
      if (client.job != job.id || client.done) continue;
      client.job = 0;
      client.deadline = Clock::now() + limits_.clientTime;
      answer(client, std::move(job.answer));
    }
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
