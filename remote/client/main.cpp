// main.cpp: lirovanto-remote, the command that controls a running player from a shell.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ConsoleText.h"
#include "remote/Protocol.h"
#include "remote/SocketPlace.h"

namespace {

using lirovanto::remote::decodeLine;
using lirovanto::remote::encodeLine;

// Turns the shell's arguments into one request line, sends it to the player's socket and prints
// what the answer's line says. main splits off the options; run then checks the words, makes the
// paths of an add absolute, connects, exchanges the lines and hands the words after "ok" to
// report. Errors found on the way are thrown as a Failure, which main prints on stderr and turns
// into the exit status. Usage is checked before the connection, so a mistyped command is reported
// even when no player runs.
const char kUsage[] =
    "Usage: lirovanto-remote [--json] COMMAND [ARGUMENT]...\n"
    "Controls the music of the running lirovanto player.\n"
    "\n"
    "  play, pause, toggle   start or go on, pause, or either of them\n"
    "  stop                  stop the music\n"
    "  next, prev            the next or previous track of the playlist\n"
    "  seek +S | -S | S      S seconds forward, back, or to second S of the track\n"
    "  volume +N | -N | N    N points louder, quieter, or volume N (0 to 100)\n"
    "  status                one line: state, position and length in seconds, track number,\n"
    "                        number of tracks, volume and title, separated by tabs\n"
    "  add PATH...           add files, folders of music or playlist files to the playlist;\n"
    "                        paths that do not exist are listed and the rest is added\n"
    "  cancel                stop the adds of this command that are going on\n"
    "\n"
    "  --json                print the status as a JSON object\n"
    "  --help, --version     show this text or the version and exit\n"
    "\n"
    "The player listens at $XDG_RUNTIME_DIR/lirovanto/player.sock; a socket or folder there\n"
    "that is not the user's alone, or a player of another user, is refused before anything\n"
    "is sent.\n"
    "Exit status: 0 done, 1 failed (no player running, permission denied, refused, a path\n"
    "to add not found), 2 wrong usage.\n";

constexpr std::chrono::seconds kAnswerTime{10};
constexpr std::chrono::seconds kAddTime{300};  // reading a large folder takes a while

// checkUsage returns it and run throws it on; code 2 comes from there alone, the other places use
// 1.
struct Failure {
  int code;
  std::string text;
};

// Used on text from outside, such as an unknown command or the player's error, so that the
// terminal does not act on its control characters.
std::string printable(const std::string& text) { return lirovanto::text::escapeControls(text); }

// The words of the request, or a usage failure.
std::optional<Failure> checkUsage(const std::vector<std::string>& words) {
  static const std::set<std::string> plain = {"play", "pause", "toggle", "stop",
                                              "next", "prev",  "status", "cancel"};
  if (words.empty()) return Failure{2, "a command is missing (try --help)"};
  const std::string& command = words[0];
  if (plain.contains(command) && words.size() == 1) return std::nullopt;
  // Only the number of arguments is checked: "volume loud" passes here and is sent to the player.
  if ((command == "seek" || command == "volume") && words.size() == 2) return std::nullopt;
  if (command == "add" && words.size() >= 2) return std::nullopt;
  // A known command comes this far only with the wrong number of arguments: "stop now" gives wrong
  // arguments, "dance" an unknown command.
  if (plain.contains(command) || command == "seek" || command == "volume" || command == "add")
    return Failure{2, "wrong arguments for " + command + " (try --help)"};
  return Failure{2, "unknown command " + printable(command) + " (try --help)"};
}

// PATH as the player must see it: absolute. Whether it exists is for the player to say.
std::string absolutePath(const std::string& path) {
  // The player may run in another folder, where a relative path would mean something else: "a.mp3"
  // typed in /music is sent as /music/a.mp3. Parts such as ".." are kept.
  if (!path.empty() && path[0] == '/') return path;
  char folder[4096];
  if (::getcwd(folder, sizeof folder) == nullptr)
    throw Failure{1, std::string("the current folder: ") + std::strerror(errno)};
  return std::string(folder) + "/" + path;
}

// Connects to the player, once the socket's folder and the socket are found to be this
// user's alone and the peer runs as this user: nothing is sent to anybody else.
int connectToPlayer() {
  const std::string path = lirovanto::remote::socketPath();
  // Comes before connect, so that a place found to be another user's is not even connected to. A
  // missing folder or socket is no problem here; connect then fails with ENOENT.
  if (const std::string problem =
          lirovanto::remote::placeProblem(lirovanto::remote::socketFolder(), path);
      !problem.empty())
    throw Failure{1, printable(problem)};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the closing NUL too: of its 108 bytes on Linux the path may fill 107. The
  // copy below takes size() + 1 bytes to bring the NUL along.
  if (path.size() >= sizeof address.sun_path) throw Failure{1, path + ": path too long"};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Failure{1, std::string("socket: ") + std::strerror(errno)};
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // Folder and socket may be the user's while another user's process listens there, so the peer
    // is checked as well. A uid that cannot be read (-1) is refused like a foreign one.
    const long peer = lirovanto::remote::peerUid(fd);
    if (peer >= 0 && lirovanto::remote::peerAllowed(static_cast<uid_t>(peer), ::geteuid()))
      return fd;
    ::close(fd);
    throw Failure{1, "the program answering at " + printable(path) + " runs as another user"};
  }
  // Kept before close, which may set errno itself.
  const int error = errno;
  ::close(fd);
  // ENOENT and ENOTDIR mean that the path leads to no socket, ECONNREFUSED that the socket file is
  // there but nobody listens, as after a player that died.
  if (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR)
    throw Failure{1, "no player is running (nothing answers at " + printable(path) + ")"};
  if (error == EACCES || error == EPERM) throw Failure{1, "permission denied"};
  throw Failure{1, printable(path) + ": " + std::strerror(error)};
}

// Sends the request and returns the answer's line (without its '\n').
std::string exchange(int fd, const std::string& request, std::chrono::seconds limit) {
  // send may take only part of a long request, so sent counts the bytes that went out.
  // MSG_NOSIGNAL turns a closed connection into an error; a SIGPIPE would end the command before a
  // refusal is read.
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the player may have answered already (a refusal): read it
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  // One deadline for the whole answer, counted from the end of sending: bytes that trickle in do
  // not extend it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // Less than a millisecond left is cut to 0 and counts as timed out. A negative value must not
    // reach poll, where it would mean waiting without limit.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0)
      throw Failure{1, "the player did not answer in time"};
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    if (answer.find('\n') != std::string::npos) break;
  }
  const std::size_t end = answer.find('\n');
  if (end == std::string::npos) throw Failure{1, "the player closed the connection unanswered"};
  return answer.substr(0, end);
}

// A count in an answer: digits only, else the answer is not understood.
const std::string& count(const std::vector<std::string>& words, std::size_t at) {
  static const std::string zero = "0";
  // A missing count reads as "0", which is static because a reference is returned. The other
  // return refers into words, which must outlive it.
  if (at >= words.size()) return zero;
  const std::string& word = words[at];
  // At most ten digits: "12" passes while "", "-1" and "1a" are refused. The word is printed as it
  // came, so this also keeps control characters from the terminal.
  if (word.empty() || word.size() > 10 ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw Failure{1, "the player's answer is not understood"};
  return word;
}

// What the command prints from the words after "ok". An add's answer may end with the paths
// that were not found: they are reported on `errors` and make the command fail.
std::string report(const std::string& command, const std::vector<std::string>& words, bool json,
                   std::string& errors) {
  if (command == "add") {
    const std::string& added = count(words, 0);
    const std::string& leftOut = count(words, 1);
    std::string text = added + " added to the playlist";
    if (leftOut != "0") text += ", " + leftOut + " left out (not music, unreadable or missing)";
    // The first two words are the counts and the paths follow: {"1", "1", "/x"} reports /x.
    for (std::size_t i = 2; i < words.size(); ++i)
      errors += "lirovanto-remote: not found: " + printable(words[i]) + "\n";
    return text + "\n";
  }
  if (command == "cancel") {
    const std::string& stopped = count(words, 0);
    if (stopped == "0") return "no add was going on\n";
    return stopped + (stopped == "1" ? " add stopped\n" : " adds stopped\n");
  }
  // The remaining commands are answered with the status, so even a play or seek, which prints
  // nothing, fails on an answer that does not parse.
  const std::optional<lirovanto::remote::Status> status = lirovanto::remote::parseStatus(words);
  if (!status) throw Failure{1, "the player's answer is not understood"};
  if (command == "status")
    return (json ? lirovanto::remote::statusJson(*status)
                 : lirovanto::remote::statusLine(*status)) +
           "\n";
  if (command == "volume") return "volume " + std::to_string(status->volume) + "\n";
  return {};
}

int run(std::vector<std::string> words, bool json) {
  if (std::optional<Failure> usage = checkUsage(words)) throw *usage;
  if (words[0] == "add") {
    for (std::size_t i = 1; i < words.size(); ++i) words[i] = absolutePath(words[i]);
  }
  const int fd = connectToPlayer();
  std::string line;
  // A Failure from exchange must not leave the socket open, so it is closed here and the exception
  // passed on.
  try {
    line = exchange(fd, encodeLine(words), words[0] == "add" ? kAddTime : kAnswerTime);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  std::optional<std::vector<std::string>> answer = decodeLine(line);
  if (!answer) throw Failure{1, "the player's answer is not understood"};
  if ((*answer)[0] == "error")
    throw Failure{1, answer->size() > 1 ? printable((*answer)[1]) : "refused"};
  if ((*answer)[0] != "ok") throw Failure{1, "the player's answer is not understood"};
  answer->erase(answer->begin());
  std::string errors;
  // report fills errors while it builds the text, so it must run before errors is printed or
  // tested. If it throws, nothing has been printed yet.
  std::fputs(report(words[0], *answer, json, errors).c_str(), stdout);
  std::fputs(errors.c_str(), stderr);
  return errors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version" || arg == "-V") {
      std::printf(
          "lirovanto-remote %s\nlinks: no sound or database library (it talks to the "
          "player over its socket)\n",
          LIROVANTO_VERSION_STRING);
      return 0;
    }
    if (arg == "--json") {
      json = true;
    } else if (arg == "--" && words.empty()) {
      continue;
    } else {
      words.push_back(arg);
    }
  }
  try {
    return run(std::move(words), json);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "lirovanto-remote: %s\n", failure.text.c_str());
    return failure.code;
  }
}
