// Server.h: a player on the D-Bus session bus under the standard media player interfaces
// (org.mpris.MediaPlayer2 and its Player interface), so that desktop media keys and other
// clients control it.
//
// One thread owns the bus connection (sd-bus) and sleeps in poll() on the connection's file
// descriptor, the player's change notifier and its own stop signal; it wakes only for a
// message, a pending call's time-out, or a change. After a change it compares the player's
// state with what it last announced and sends PropertiesChanged with the differences only
// (Seeked when the position jumped).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mpris/Player.h"

typedef struct sd_bus sd_bus;

namespace lirovanto::mpris {

// What the root interface says of the player.
struct Identity {
  std::string busName;   // "org.mpris.MediaPlayer2." and this
  std::string identity;  // the name a client shows
  std::vector<std::string> uriSchemes;
  std::vector<std::string> mimeTypes;
};

class Server {
 public:
  using Report = std::function<void(const std::string& text)>;

  // Starts the thread, which connects to the session bus at DBUS_SESSION_BUS_ADDRESS and asks
  // for the name (another instance's name taken, it asks for "<name>.instance<pid>").
  // Nothing here waits for the bus. `changeFd` is polled and read empty by the thread: its
  // writer tells of changes; -1 for none. `report` hears, on the thread, why the player is not
  // on the bus (no bus, connection lost); it must not call back into the server.
  Server(Player& player, Identity identity, int changeFd, Report report);
  // Stops the thread and leaves the bus.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // For callers without a change notifier of their own (tests): the thread looks at the
  // player's state again. Any thread; it never blocks.
  void changed() noexcept;

  // The interfaces' handlers (Interfaces.cpp), on the server's thread.
  Player& player() { return player_; }
  const Identity& identity() const { return identity_; }
  // The player's state, read once for each message handled or change looked at.
  const State& state();
  // Asks the player to seek by offsetUs and announces where it went.
  void seekBy(std::int64_t offsetUs);

 private:
  void run();
  bool connect();
  void requestName(const std::string& name);
  friend struct NameReply;  // hands the name request's answer to nameAnswered
  void nameAnswered(bool owned);
  bool serve();
  void announceChanges();
  void announceSeek(std::int64_t positionUs);

  Player& player_;
  Identity identity_;
  int changeFd_;
  Report report_;
  std::string address_;  // DBUS_SESSION_BUS_ADDRESS when the server was made
  int wakeFd_ = -1;      // an eventfd: written by changed() and by the destructor
  std::atomic<bool> stopping_{false};
  std::thread thread_;

  // The thread's own, from here on.
  sd_bus* bus_ = nullptr;
  bool triedInstanceName_ = false;
  State current_;
  bool currentFresh_ = false;
  State announced_;                 // as last announced to the bus
  std::int64_t announcedAtUs_ = 0;  // CLOCK_MONOTONIC time of announced_.positionUs
};

}  // namespace lirovanto::mpris
