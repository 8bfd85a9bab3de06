// Server.h: the player's end of the remote socket: one thread that sleeps in poll() until a
// client connects, reads one request line per connection within the limits of Protocol.h,
// hands its words to a handler and writes back the handler's answer.
//
// A client cannot block the thread: sockets are non-blocking, a request that grows past the
// size limit or is not complete in time is answered with an error and closed, and so is a
// connection beyond the number served at once. The handler runs on the server's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "remote/Protocol.h"

namespace lirovanto::remote {

class Server {
 public:
  // The answer's words for a request's words; it may throw (the client gets an error).
  using Handler = std::function<std::vector<std::string>(const std::vector<std::string>& words)>;

  struct Limits {
    std::size_t maxRequest = kMaxRequest;
    std::chrono::milliseconds clientTime = kClientTime;
    std::size_t maxClients = 16;
  };

  // Listens at `path`, replacing a socket nobody answers at any more, and starts the thread.
  // Throws std::runtime_error with the reason when it cannot (another player answers there).
  Server(std::string path, Handler handler, Limits limits);
  Server(std::string path, Handler handler) : Server(std::move(path), std::move(handler), {}) {}
  // Stops the thread and removes the socket.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& path() const { return path_; }

 private:
  struct Client;
  void run();
  void accept(std::vector<Client>& clients);
  void read(Client& client);
  void write(Client& client);
  void answer(Client& client, std::vector<std::string> words);

  std::string path_;
  Handler handler_;
  Limits limits_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // an eventfd: written once to stop the thread
  std::thread thread_;
};

}  // namespace lirovanto::remote
