// TmuxSession.cpp: driving a tmux server through its command line.
#include "testsupport/TmuxSession.h"

#include <unistd.h>

#include <cstdlib>

#include "testsupport/Programs.h"
#include "testsupport/Wait.h"

namespace lirovanto::testsupport {
namespace {

// Each operation builds a tmux command line and runs it through the shell; the object itself keeps
// just the socket name. That name holds the process's pid, so test processes running side by side
// get separate servers, while two objects in one process would share one. start() must come before
// anything that reads or types.
constexpr const char* kSession = "lv";

bool screenReady(const std::function<bool()>& done) {
  return eventually(done, kWaitLimit, std::chrono::milliseconds(50));
}

}  // namespace

TmuxSession::TmuxSession() : socket_("lirovanto-tmux-" + std::to_string(::getpid())) {}

TmuxSession::~TmuxSession() { shellOutput(tmux("kill-server") + " 2>/dev/null"); }

bool TmuxSession::available() { return haveProgram("tmux"); }

std::string TmuxSession::tmux(const std::string& args) const {
  return "tmux -L " + socket_ + " " + args;
}

bool TmuxSession::start(const std::string& command, int width, int height) const {
  // For "top" at the default size this gives: new-session -d -s lv -x 100 -y 30 'top'.
  const std::string args = "new-session -d -s " + std::string(kSession) + " -x " +
                           std::to_string(width) + " -y " + std::to_string(height) + " '" +
                           command + "'";
  return std::system(tmux(args).c_str()) == 0;
}

std::string TmuxSession::screen() const {
  return shellOutput(tmux("capture-pane -p -t ") + kSession + " 2>/dev/null");
}

void TmuxSession::keys(const std::string& keys) const {
  // The keys go in unquoted, so the shell splits them: 'a b' Enter arrives as two arguments.
  shellOutput(tmux("send-keys -t ") + kSession + " " + keys);
}

std::string TmuxSession::display(const std::string& format) const {
  return shellOutput(tmux("display-message -p -t ") + kSession + " '" + format + "'");
}

bool TmuxSession::waitFor(const std::string& text) const {
  return screenReady([&] { return screen().find(text) != std::string::npos; });
}

// A screen not drawn yet lacks the text too, so wait for it with waitFor first.
bool TmuxSession::waitGone(const std::string& text) const {
  return screenReady([&] { return screen().find(text) == std::string::npos; });
}

bool TmuxSession::waitEnded() const {
  // has-session exits non-zero once the session is closed, also when the server went with it.
  const std::string hasSession = tmux("has-session -t ") + kSession + " 2>/dev/null";
  return screenReady([&] { return std::system(hasSession.c_str()) != 0; });
}

}  // namespace lirovanto::testsupport
