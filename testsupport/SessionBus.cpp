// SessionBus.cpp: starting and ending a private dbus-daemon.
#include "testsupport/SessionBus.h"

#include <cstdlib>

#include "testsupport/Programs.h"
#include "testsupport/Wait.h"

namespace lirovanto::testsupport {

// Runs a dbus-daemon whose socket and address file both live in a scratch folder, and points this
// process's environment at it until destruction. The address the daemon prints is the sign that it
// is ready. Without it address_ stays empty, so started() is false and the environment keeps its
// earlier value.
SessionBus::SessionBus() {
  if (const char* earlier = std::getenv("DBUS_SESSION_BUS_ADDRESS")) earlier_ = earlier;
  const std::string addressFile = folder_.path() + "/address";
  pid_ = startProgram({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                       "--address=unix:path=" + folder_.path() + "/bus", "--print-address"},
                      addressFile);
  std::string printed;
  const bool ready = pid_ > 0 && eventually([&] {
                       printed = readFile(addressFile);
                       // The newline marks a whole address: a read may catch the file half
                       // written.
                       return printed.find('\n') != std::string::npos;
                     });
  if (!ready) return;
  address_ = printed.substr(0, printed.find('\n'));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SessionBus::~SessionBus() {
  if (earlier_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", earlier_->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  // Runs before the members are destroyed, so the daemon ends while folder_ still exists.
  if (pid_ > 0) stopProgram(pid_);
}

}  // namespace lirovanto::testsupport
