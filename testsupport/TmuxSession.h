// TmuxSession.h: a program in a real terminal: a tmux server of this process's own with one
// session, whose screen a test reads and into which it types.
#pragma once

#include <string>

namespace lirovanto::testsupport {

class TmuxSession {
 public:
  TmuxSession();
  // Ends the tmux server, and with it whatever still runs in it.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether tmux is installed.
  static bool available();

  // Runs a shell command line in a new session of width x height cells; false when tmux
  // refused. The command is quoted with '...': it must hold no single quote.
  bool start(const std::string& command, int width = 100, int height = 30) const;
  // The screen's text, row by row.
  std::string screen() const;
  // Types keys as tmux's send-keys names them ("Enter", "C-Up", "'text'", "-H 1b ...").
  void keys(const std::string& keys) const;
  // What tmux's display-message shows for a format such as "#{pane_pid}".
  std::string display(const std::string& format) const;

  // Each wait ends as soon as its condition holds (the screen is read every 50 ms), and gives
  // up after a minute: a busy machine may be slow to draw.
  bool waitFor(const std::string& text) const;   // the text is on the screen
  bool waitGone(const std::string& text) const;  // the text is not on the screen
  bool waitEnded() const;  // the program has ended: its session closes with it

 private:
  std::string tmux(const std::string& args) const;

  std::string socket_;
};

}  // namespace lirovanto::testsupport
