// Server.h: the player's end of the remote socket: one thread that sleeps in poll() until a
// client connects and reads one request line per connection within the limits of Protocol.h,
// and a worker thread per request that runs the handler, so that a long request (an add of a
// big folder) holds no other client.
//
// A client cannot block the server: sockets are non-blocking, a request that grows past the
// size limit or is not complete in time is answered with an error and closed, and so is a
// connection beyond the number served at once. While its handler runs, a request has no time
// limit; the handler is told to stop (its stop token) when its client hangs up or the server
// stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "remote/Protocol.h"

namespace lirovanto::remote {

// Thrown by the constructor when another player already answers at the path.
class SocketTaken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Server {
 public:
  // The answer's words for a request's words; it may throw (the client gets an error). Runs on
  // a worker thread of its own, beside the handlers of other requests; `stop` is requested
  // when the client hangs up or the server stops, and a long handler should end soon then.
  using Handler = std::function<std::vector<std::string>(const std::vector<std::string>& words,
                                                         std::stop_token stop)>;

  struct Limits {
    std::size_t maxRequest = kMaxRequest;
    std::chrono::milliseconds clientTime = kClientTime;
    std::size_t maxClients = 16;
  };

  // Listens at `path`, replacing a socket nobody answers at any more, and starts the thread.
  // Throws SocketTaken when another player answers there, std::runtime_error with the reason
  // for anything else.
  Server(std::string path, Handler handler, Limits limits);
  Server(std::string path, Handler handler) : Server(std::move(path), std::move(handler), {}) {}
  // Tells every running handler to stop, waits for them, stops the thread and removes the
  // socket.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& path() const { return path_; }

 private:
  struct Client;
  struct Job;
  void run();
  void accept(std::vector<Client>& clients);
  void read(Client& client);
  void write(Client& client);
  void answer(Client& client, std::vector<std::string> words);
  void startJob(Client& client, std::vector<std::string> words);
  void hangUp(Client& client);
  void collectAnswers(std::vector<Client>& clients);
  void finishJobs(std::vector<Client>& clients);

  std::string path_;
  Handler handler_;
  Limits limits_;
  int listenFd_ = -1;
  int wakeFd_ = -1;            // an eventfd: written once to stop the thread
  int answerFd_ = -1;          // an eventfd: written by a worker when its answer is ready
  std::uint64_t nextJob_ = 1;  // the server thread's alone
  // jobsLock_ guards jobs_: the running and finished handlers, and their answers.
  std::mutex jobsLock_;
  std::list<Job> jobs_;
  std::thread thread_;
};

}  // namespace lirovanto::remote
