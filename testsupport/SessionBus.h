// SessionBus.h: a D-Bus session bus of the test's own (dbus-daemon), in a scratch folder.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "testsupport/ScratchFolder.h"

namespace lirovanto::testsupport {

class SessionBus {
 public:
  // Starts the daemon and waits until it takes clients; DBUS_SESSION_BUS_ADDRESS of this
  // process (and the programs it starts) then names it.
  SessionBus();
  // Ends the daemon and gives DBUS_SESSION_BUS_ADDRESS back its earlier value.
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool started() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  ScratchFolder folder_{"bus"};
  pid_t pid_ = -1;
  std::string address_;
  std::optional<std::string> earlier_;  // DBUS_SESSION_BUS_ADDRESS before, if set
};

}  // namespace lirovanto::testsupport
