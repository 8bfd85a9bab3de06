// CommandLine.cpp: the panels window's command line: typing, drawing, and running a command.
#include "app/PanelsWindow.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FarColor.h"
#include "FarKeys.h"
#include "app/CommandLine.h"
#include "app/Paths.h"
#include "screen/Glyphs.h"
#include "ui/HostMessages.h"
#include "ui/MessageBox.h"
#include "ui/Palette.h"
#include "ui/Services.h"
#include "ui/Ui.h"

// Handles the line under the panels from key press to finished command. Keys edit command_, and
// Enter passes a copy of it to executeCommand, or acts on the panel when the line is blank. A
// command is offered to the plugins by prefix first, then checked for exit and cd, and otherwise
// given to the user's shell. The shell run suspends the interface, waits for the child, then
// resumes, rereads both panels and redraws.
extern char** environ;

namespace lv {

namespace commandline {

// Strips spaces and tabs only. A blank string has no first character to find and gives an empty
// result; "  cd x " has b = 2 and e = 5, so four characters remain.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Keys with a modifier are refused first, then control codes and the extended keys. The last bound
// is one past U+10FFFF, the highest Unicode code point.
bool isPrintableKey(int key) {
  if (key & KEY_MODIFIER_MASK) return false;
  if (key < 32 || key == 127) return false;
  if (key >= EXTENDED_KEY_BASE) return false;
  return key < 0x110000;
}

}  // namespace commandline

using commandline::isPrintableKey;
using commandline::trim;

namespace {

// Expands only a lone ~ or a leading ~/. A form like ~name, or an unset HOME, leaves the path
// unchanged.
std::string expandHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home && (path == "~" || path.rfind("~/", 0) == 0)) return home + path.substr(1);
  return path;
}

// The shell gets the command line as one argument, and the kernel takes none longer than
// 128 KiB with its terminator.
constexpr size_t kMaxCommandBytes = 128 * 1024 - 1;

}  // namespace

void PanelsWindow::drawCommandLine() {
  commandLineStale_ = false;
  Layout l = layout();
  Size s = screenSize();
  if (s.height <= 0 || s.width <= 0) return;
  const uint8_t attr = paletteColor(COL_COMMANDLINE);
  int y = l.commandRow;
  fill(Rect{0, y, s.width, 1}, U' ', attr);
  std::string folder = sides_[static_cast<size_t>(active_)].files->folder();
  std::string prompt = folder + "> ";
  // The prompt may take half the width at most: the full folder is tried first, then its last
  // part, then a bare sign.
  if (textWidth(prompt) > s.width / 2) prompt = "…" + baseName(folder) + "> ";
  if (textWidth(prompt) > s.width / 2) prompt = "> ";
  int px = text(0, y, prompt, attr);
  // One column stays free for the cursor: width 80 and a prompt of 10 leave 69.
  int room = s.width - px - 1;
  // Long commands show their end, where the cursor is.
  std::string_view shown = room > 0
                               ? std::string_view(command_).substr(tailThatFits(command_, room))
                               : std::string_view();
  int cx = px + text(px, y, shown, attr, std::max(0, room));
  setCursor(std::min(cx, s.width - 1), y, true);
}

bool PanelsWindow::handleCommandLineKey(int key) {
  if (key == KEY_ENTER) {
    if (!trim(command_).empty()) {
      // Copied and cleared before running, so the line is already empty on screen while the
      // command works.
      std::string line = command_;
      command_.clear();
      drawCommandLine();
      executeCommand(line);
    } else {
      enter();
    }
    return true;
  }
  if (key == KEY_BS) {
    command_.erase(lastCharStart(command_));
    return true;
  }
  if (key == KEY_ESC || key == (KEY_CTRL | 'Y')) {
    command_.clear();
    return true;
  }
  // Alt+letter: the next item whose name starts with it.
  if ((key & KEY_MODIFIER_MASK) == KEY_ALT && isPrintableKey(key & KEY_BASE_MASK)) {
    quickJump(static_cast<char32_t>(key & KEY_BASE_MASK));
    return true;
  }
  if (isPrintableKey(key)) {
    // A character takes up to four bytes in UTF-8, so room for four is required. At the limit the
    // key is still consumed, but adds nothing.
    if (command_.size() + 4 <= kMaxCommandBytes) appendUtf8(command_, static_cast<char32_t>(key));
    return true;
  }
  return false;
}

bool PanelsWindow::openFromCommandLine(const std::string& line) {
  for (size_t i = 0; i < host_.size(); ++i) {
    PluginModule& m = host_.at(i);
    if (!m.exports().OpenPlugin) continue;
    PluginInfoCopy info = m.queryInfo();
    for (const std::string& prefix : info.prefixes) {
      // The length test comes first and keeps the index inside the line. Case is ignored, and a
      // colon must follow the prefix directly.
      if (line.size() <= prefix.size() || line[prefix.size()] != ':' ||
          ::strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) != 0)
        continue;
      // With a prefix "abc", the line "abc:x" is passed on as "x", or whole if the plugin set the
      // flag.
      std::string arg = (info.flags & PF_FULLCMDLINE) ? line : line.substr(prefix.size() + 1);
      // Read before the call, so the panel opens on the side where the command was given even if
      // active_ changes meanwhile.
      int side = active_;
      HANDLE32 h =
          m.exports().OpenPlugin(OPEN_COMMANDLINE, reinterpret_cast<intptr_t>(arg.c_str()));
      if (h != INVALID_HANDLE_VALUE32 && !quitting_) openPluginPanel(side, m, h);
      // A matching prefix ends the search even if no panel opened, which keeps the line from
      // reaching the shell.
      return true;
    }
  }
  return false;
}

void PanelsWindow::executeCommand(const std::string& typed) {
  std::string line = trim(typed);
  if (line.empty()) return;
  if (openFromCommandLine(line)) return;
  if (line == "exit") {
    quit();
    return;
  }
  // Handled here because a folder change in a child shell would end with that child.
  if (line == "cd" || line.rfind("cd ", 0) == 0) {
    std::string arg = trim(line.substr(2));
    // The length test keeps a single quote character from counting as both ends.
    if (arg.size() >= 2 && (arg.front() == '"' || arg.front() == '\'') && arg.back() == arg.front())
      arg = arg.substr(1, arg.size() - 2);
    if (arg.empty()) arg = "~";
    arg = expandHome(arg);
    if (arg[0] != '/') arg = sides_[static_cast<size_t>(active_)].files->folder() + "/" + arg;
    changeFolder(active_, arg);
    return;
  }
  runShell(line);
}

void PanelsWindow::runShell(const std::string& line) {
  Ui* ui = Ui::instance();
  std::string folder = sides_[static_cast<size_t>(active_)].files->folder();
  const char* shellEnv = std::getenv("SHELL");
  // Only an absolute path is accepted, because posix_spawn does not search PATH.
  std::string shell = shellEnv && *shellEnv == '/' ? shellEnv : "/bin/sh";
  bool terminal = ui && !ui->headless();
  if (ui) ui->suspend();
  if (terminal) {
    std::string echo = "\n" + screenText(folder) + "$ " + screenText(line) + "\n";
    ssize_t n = ::write(STDOUT_FILENO, echo.data(), echo.size());
    (void)n;
  }
  // Like system(): the shell's child gets Ctrl+C, the host does not.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child only; the manager's own working folder stays.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so without this reset the command would inherit the
  // SIGINT and SIGQUIT setting made above.
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string dashC = "-c";
  char* argv[] = {shell.data(), dashC.data(), const_cast<char*>(line.c_str()), nullptr};
  pid_t pid = 0;
  // Returns the error number itself, which is why rc and not errno goes to strerror below.
  int rc = ::posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) {
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child has been collected.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  // Comes before the error box, which needs the interface back on screen.
  if (ui) ui->resume();
  if (rc != 0)
    showError(msg(Msg::ErrorTitle), {msgf(Msg::CannotStartShell, {shell}), std::strerror(rc)});
  // Both sides are read again, since the command may have changed files in either folder.
  for (int side = 0; side < 2; ++side) sides_[static_cast<size_t>(side)].files->reread();
  onDraw();
}

}  // namespace lv
