// RemoteTest.cpp: the remote protocol and its server with a scripted handler, and the command
// lirovanto-remote against it: good, malformed, oversized and slow clients, long requests,
// another user on either side, a stale socket, no player at all.
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "remote/Protocol.h"
#include "remote/Server.h"
#include "remote/SocketPlace.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/Wait.h"

namespace lirovanto::remote {
namespace {

using testsupport::ProgramRun;
using testsupport::runCapturing;
using testsupport::ScratchFolder;
using Words = std::vector<std::string>;

// Checks the remote control in layers: the line protocol and the socket's folder as plain
// functions, then a real Server over raw connections, and the built command run as a program.
// RemoteServer points XDG_RUNTIME_DIR into a scratch folder, so that the test, its server and the
// commands it runs find the same socket. The handler set by start() echoes the requests and counts
// them, so handled_ tells which requests got past the server's own checks. Steps that change
// owners run only as root, and one test is skipped without it.
TEST(RemoteProtocol, WordsSurviveTheLineWhateverTheirBytes) {
  const Words words = {"add",       "/music/a b.mp3", "back\\slash", "tab\there",
                       "new\nline", "\x7f\x01",       "Ünïcødé"};
  const std::string line = encodeLine(words);
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(decodeLine(std::string_view(line).substr(0, line.size() - 1)), words);
  EXPECT_EQ(escapeWord("a b\\"), "a\\x20b\\x5c");
}

TEST(RemoteProtocol, MalformedLinesAreRefused) {
  // Empty words are refused wherever they stand: an empty line, a space at the start or end, two
  // in a row. Then come escapes that are too short, of an unknown letter or without hex digits,
  // and at last raw control characters, which a writer has to escape.
  for (const char* line :
       {"", " play", "play ", "play  now", "a\\x2", "a\\y20", "a\\xzz", "a\tb", "a\rb"}) {
    EXPECT_EQ(decodeLine(line), std::nullopt) << line;
  }
}

TEST(RemoteProtocol, StatusForScriptsAndAsJson) {
  // Times are in milliseconds and come out in seconds with three decimals: 61500 gives 61.500. The
  // title's tab must come out escaped, since tabs separate the fields of the line; in JSON the
  // quotes need escaping too.
  Status status{"paused", 61500, 240000, 3, 10, 45, "Artist - \"Song\"\t\x1b[2J"};
  EXPECT_EQ(parseStatus(statusWords(status))->title, status.title);
  EXPECT_EQ(statusLine(status), "paused\t61.500\t240.000\t3\t10\t45\tArtist - \"Song\"\\t\\e[2J");
  EXPECT_EQ(statusJson(status),
            "{\"state\":\"paused\",\"position\":61.500,\"length\":240.000,\"index\":3,"
            "\"count\":10,\"volume\":45,\"title\":\"Artist - \\\"Song\\\"\\u0009\\u001b[2J\"}");
  const Status stopped;
  EXPECT_EQ(parseStatus(statusWords(stopped))->state, "stopped");
  // The byte 0xff does not occur in valid UTF-8, so it must not be passed on into the JSON.
  EXPECT_EQ(statusJson({"playing", 0, 0, 1, 1, 0, "bad \xff byte"}).find("\xff"),
            std::string::npos);
  // An unknown state, a position that is no number, and too few words. Each case has at least two
  // words, because the message reads bad[1].
  for (const Words& bad : {Words{"resting", "0", "0", "0", "0", "0"},
                           Words{"playing", "x", "0", "0", "0", "0"}, Words{"playing", "0"}}) {
    EXPECT_EQ(parseStatus(bad), std::nullopt) << bad[0] << " " << bad[1];
  }
}

TEST(RemoteSocketPlace, OnlyTheSameUserMayControlThePlayer) {
  struct Case {
    uid_t peer, own;
    bool allowed;
  };
  // Uid 0 gets no privilege: root is refused at the player of user 1000, just as user 1000 is at
  // root's.
  for (const Case& c : {Case{1000, 1000, true}, Case{1001, 1000, false}, Case{0, 1000, false},
                        Case{1000, 0, false}, Case{0, 0, true}}) {
    EXPECT_EQ(peerAllowed(c.peer, c.own), c.allowed) << c.peer << " -> " << c.own;
  }
}

TEST(RemoteSocketPlace, TheFolderIsTheUsersAlone) {
  ScratchFolder scratch("remote");
  const std::string folder = scratch / "lirovanto";
  EXPECT_EQ(prepareSocketFolder(folder), "");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask leaves out the file type, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(folder.c_str(), 0755);  // widened by someone: closed again
  EXPECT_EQ(prepareSocketFolder(folder), "");
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // mkdir finds the name taken (EEXIST), which is no error by itself; the check for a folder then
  // refuses it.
  scratch.write("file");
  EXPECT_NE(prepareSocketFolder(scratch / "file"), "");
}

// A server with a handler that records the requests and answers "ok" and their words.
class RemoteServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept for TearDown. From the next line on socketFolder() and socketPath() lead into the
    // scratch folder, also in the programs a test starts, which inherit the environment.
    saved_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
    ASSERT_EQ(prepareSocketFolder(socketFolder()), "");
  }
  void TearDown() override {
    // The server goes first: its handlers count in handled_, holding_ and stopped_, which are
    // declared after server_ and would be destroyed before it.
    server_.reset();
    if (saved_.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
  }

  // "fail" throws; "hold" waits until it is told to stop and counts that in stopped_.
  void start(Server::Limits limits = {}) {
    server_ = std::make_unique<Server>(
        socketPath(),
        [this](const Words& words, std::stop_token stop) {
          ++handled_;
          if (words[0] == "fail") throw std::runtime_error("it failed");
          if (words[0] == "hold") {
            ++holding_;
            std::mutex lock;
            std::unique_lock held(lock);
            // The predicate is always false, so only a stop request ends the wait. Nobody else
            // uses the mutex; the wait just needs one.
            std::condition_variable_any().wait(held, stop, [] { return false; });
            ++stopped_;
          }
          Words answer = {"ok"};
          answer.insert(answer.end(), words.begin(), words.end());
          return answer;
        },
        limits);
  }

  // The caller must close the descriptor. A raw connection lets a test send what the command would
  // not, such as half a request or nothing at all.
  static int connectRaw() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath().c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    return fd;
  }
  static void sendAll(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may close early on a refused request
      sent += static_cast<size_t>(n);
    }
  }
  // Everything the server writes until it closes the connection.
  static std::string readAll(int fd) {
    std::string all;
    char buffer[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // After a minute without a byte it returns what has come so far, so a server that does not
      // close leads to a failed comparison and not to a hanging test.
      if (::poll(&p, 1, 60000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      all.append(buffer, static_cast<size_t>(n));
    }
    return all;
  }
  static std::string exchange(const std::string& bytes) {
    const int fd = connectRaw();
    sendAll(fd, bytes);
    std::string answer = readAll(fd);
    ::close(fd);
    return answer;
  }
  static ProgramRun remote(const Words& args) {
    Words argv = {LIROVANTO_REMOTE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCapturing(argv);
  }

  ScratchFolder scratch_{"remote"};
  std::string saved_;
  std::unique_ptr<Server> server_;
  // The counters are atomic because handlers raise them while the test's own thread reads them.
  std::atomic<int> handled_{0};
  std::atomic<int> holding_{0};
  std::atomic<int> stopped_{0};
};

TEST_F(RemoteServer, AnswersGoodRequestsAndRefusesBadOnes) {
  start();
  struct Case {
    std::string request, answer;
  };
  const std::string longWord(kMaxRequest + 10, 'a');
  for (const Case& c : {
           Case{"status\n", "ok status\n"}, Case{"add /a\\x20b /c\n", "ok add /a\\x20b /c\n"},
           Case{"seek  +5\n", "error malformed\\x20request\n"},
           Case{"bad\\q\n", "error malformed\\x20request\n"},
           Case{"fail\n", "error it\\x20failed\n"},
           Case{longWord + "\n", "error request\\x20too\\x20long\n"},
           Case{"status\nstatus\n", "ok status\n"},  // one request per connection
       }) {
    EXPECT_EQ(exchange(c.request), c.answer) << c.request.substr(0, 40);
  }
  // Of the seven requests the two malformed ones and the overlong one do not reach the handler;
  // "fail" does and is counted before it throws.
  EXPECT_EQ(handled_, 4);
}

TEST_F(RemoteServer, ASlowClientTimesOutAndBlocksNobodyMeanwhile) {
  // The time limit is cut to half a second, so that the two waiting clients run into it within the
  // test.
  start({kMaxRequest, std::chrono::milliseconds(500), 16});
  const int silent = connectRaw();
  const int halfway = connectRaw();
  sendAll(halfway, "sta");
  EXPECT_EQ(exchange("status\n"), "ok status\n");  // served while the two others wait
  EXPECT_EQ(readAll(halfway), "error request\\x20timed\\x20out\n");
  EXPECT_EQ(readAll(silent), "error request\\x20timed\\x20out\n");
  ::close(silent);
  ::close(halfway);
  EXPECT_EQ(handled_, 1);
}

TEST_F(RemoteServer, ConnectionsBeyondTheLimitAreTurnedAway) {
  // Room for two connections, and a time limit of a minute so that the two idle ones do not time
  // out and make room before the third comes.
  start({kMaxRequest, std::chrono::seconds(60), 2});
  const int first = connectRaw(), second = connectRaw();
  EXPECT_EQ(exchange("status\n"), "error too\\x20many\\x20connections\n");
  ::close(first);
  ::close(second);
  // The server may need a moment to notice that the two have hung up, so the request is repeated
  // until one gets through.
  EXPECT_TRUE(testsupport::eventually([&] { return exchange("status\n") == "ok status\n"; }));
}

// A request whose handler runs long holds no other client, and its handler is told to stop
// when its client hangs up or the server ends; a client that only ends its writing still gets
// its answer.
TEST_F(RemoteServer, ALongRequestHoldsNoOtherAndStopsWithItsClientOrTheServer) {
  start();
  const int first = connectRaw();
  sendAll(first, "hold\n");
  // Waits until the handler has really begun its hold; otherwise the status below could be served
  // before it and would prove nothing.
  ASSERT_TRUE(testsupport::eventually([&] { return holding_ == 1; }));
  EXPECT_EQ(exchange("status\n"), "ok status\n");
  const int halfClosed = connectRaw();
  sendAll(halfClosed, "status\n");
  ::shutdown(halfClosed, SHUT_WR);
  EXPECT_EQ(readAll(halfClosed), "ok status\n");
  ::close(halfClosed);
  ::close(first);
  // first was closed without an answer, and that has to reach its waiting handler as a stop
  // request.
  EXPECT_TRUE(testsupport::eventually([&] { return stopped_ == 1; }));
  const int second = connectRaw();
  sendAll(second, "hold\n");
  ASSERT_TRUE(testsupport::eventually([&] { return holding_ == 2; }));
  server_.reset();
  // Compared at once, without eventually: the server's destructor has to stop the handler and also
  // wait until it has returned.
  EXPECT_EQ(stopped_, 2);
  ::close(second);
}

// The command says nothing to a socket, or through a folder, that another user made or may
// replace: it names what is wrong, and the server hears nothing.
TEST_F(RemoteServer, TheCommandTalksOnlyThroughTheUsersOwnFolderAndSocket) {
  start();
  const std::string folder = socketFolder(), socket = socketPath(), real = folder + ".real";
  const passwd* nobody = ::getpwnam("nobody");
  // Giving a file to another user takes root, so the cases with chown run only then, and only if
  // the user nobody exists.
  const bool root = ::geteuid() == 0 && nobody != nullptr;
  struct Case {
    std::function<void()> spoil, mend;
    std::string error;
    bool needsRoot = false;
  };
  const std::vector<Case> cases = {
      {[&] { ::chmod(folder.c_str(), 0777); }, [&] { ::chmod(folder.c_str(), 0700); },
       "the socket folder " + folder + " can be written by other users"},
      {[&] { ::chmod(socket.c_str(), 0666); }, [&] { ::chmod(socket.c_str(), 0600); },
       "the socket " + socket + " can be written by other users"},
      {[&] {
         ::rename(folder.c_str(), real.c_str());
         ::symlink(real.c_str(), folder.c_str());
       },
       [&] {
         ::unlink(folder.c_str());
         ::rename(real.c_str(), folder.c_str());
       },
       "the socket folder " + folder + " is not a folder"},
      {[&] { ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0); },
       [&] { ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0); },
       "the socket folder " + folder + " belongs to another user", true},
      {[&] { ASSERT_EQ(::chown(socket.c_str(), nobody->pw_uid, nobody->pw_gid), 0); },
       [&] { ASSERT_EQ(::chown(socket.c_str(), 0, 0), 0); },
       "the socket " + socket + " belongs to another user", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    c.spoil();
    const ProgramRun run = remote({"add", "/music"});
    // Mended before anything is judged, as the cases share one folder and one server and the next
    // must start from a sound place.
    c.mend();
    EXPECT_EQ(run.code, 1) << c.error;
    EXPECT_EQ(run.err, "lirovanto-remote: " + c.error + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(handled_, 0);
  EXPECT_EQ(exchange("status\n"), "ok status\n");  // all mended
}

// What the server answers a request sent by the user `user` straight through the socket.
std::string exchangeAs(const passwd& user, const std::string& request) {
  // Built before the fork: socketPath() allocates, and the child must not, since another thread
  // may have held the allocator's lock when the process was copied.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath().c_str());
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {  // only system calls from here on
    ::close(out[0]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Groups and gid are dropped before the uid, because a process that has given up root may no
    // longer change them. If a step fails, the child exits without writing and the caller gets "".
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.pw_gid, user.pw_gid, user.pw_gid) != 0 ||
        ::setresuid(user.pw_uid, user.pw_uid, user.pw_uid) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      ::_exit(1);
    [[maybe_unused]] ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[256];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      [[maybe_unused]] ssize_t written = ::write(out[1], buffer, static_cast<size_t>(got));
    ::_exit(0);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[256];
  // Ends when the last write end of the pipe is closed: the parent's was closed above, the child's
  // goes with its exit.
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return answer;
}

// Another user is kept out on both sides: the player refuses a peer of another user even where
// folder and socket were opened up, and the command refuses to talk to a player of another
// user even in a folder and at a socket of its own user.
TEST_F(RemoteServer, AnotherUserIsRefusedOnEitherSide) {
  const passwd* nobody = ::getpwnam("nobody");
  // Root is needed to give files away and to run as another user, both through setpriv and in
  // exchangeAs.
  if (::geteuid() != 0 || nobody == nullptr || !testsupport::haveProgram("setpriv"))
    GTEST_SKIP() << "needs root, the user nobody and setpriv";
  start();
  // The other user runs a copy in the scratch folder: the build tree may lie in a folder only
  // its owner can enter. The sanitizer's options name a file there too, so they are dropped.
  const std::string program = scratch_ / "lirovanto-remote";
  std::filesystem::copy_file(LIROVANTO_REMOTE_PROGRAM, program);
  ::chmod(program.c_str(), 0755);
  const Words asNobody = {"setpriv",
                          "--reuid",
                          std::to_string(nobody->pw_uid),
                          "--regid",
                          std::to_string(nobody->pw_gid),
                          "--clear-groups",
                          "--",
                          "env",
                          "-u",
                          "TSAN_OPTIONS",
                          program,
                          "status"};
  ::chmod(scratch_.path().c_str(), 0755);
  // The folder is still root's, and placeProblem finds that before it looks at the socket.
  ProgramRun run = runCapturing(asNobody);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            "lirovanto-remote: the socket folder " + socketFolder() + " belongs to another user\n");
  ::chmod(socketFolder().c_str(), 0755);
  ::chmod(socketPath().c_str(), 0777);
  // The modes now admit the other user to folder and socket, so the refusal comes from the
  // server's check of the peer.
  EXPECT_EQ(exchangeAs(*nobody, "status\n"), "error permission\\x20denied\n");
  // The folder and the socket are nobody's own, but root answers there.
  ::chmod(socketFolder().c_str(), 0700);
  ::chmod(socketPath().c_str(), 0600);
  ASSERT_EQ(::chown(socketFolder().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chown(socketPath().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  // Both now belong to the user who runs the command, so placeProblem passes them; peerUid then
  // reads 0, root's uid, and connectToPlayer gives up before anything is sent.
  run = runCapturing(asNobody);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "lirovanto-remote: the program answering at " + socketPath() +
                         " runs as another user\n");
  EXPECT_EQ(handled_, 0);
}

TEST_F(RemoteServer, AStaleSocketIsReplacedALiveOneIsNot) {
  {
    start();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);  // a player that died: its socket stays
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (socketPath() + ".old").c_str());
    // bind makes the file and close does not remove it. Its mode comes from the umask: under 022
    // it is 0755, which placeProblem lets pass when the command runs below.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // The first server still listens at this path, so a second one must not take it over.
    EXPECT_THROW(Server(socketPath(), [](const Words&, std::stop_token) { return Words{"ok"}; }),
                 SocketTaken);
    server_.reset();
    // Puts the dead socket under the name that both the command and start() use.
    ASSERT_EQ(::rename((socketPath() + ".old").c_str(), socketPath().c_str()), 0);
  }
  ProgramRun run = remote({"status"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("no player is running"), std::string::npos) << run.err;
  // Has to clear the leftover file away, since bind fails on a name that exists.
  start();
  EXPECT_EQ(exchange("status\n"), "ok status\n");
}

// The fake player answers an add with the paths it got that do not exist.
TEST_F(RemoteServer, TheCommandPrintsWhatThePlayerAnswers) {
  // Takes the place of start(): the answers are scripted by the first word of the request, to test
  // how the command prints them.
  server_ = std::make_unique<Server>(socketPath(), [](const Words& words, std::stop_token) {
    if (words[0] == "add" && words[1].ends_with("forged"))
      return Words{"ok", "1\x1b]2;owned\x07", "0"};
    if (words[0] == "add") {
      // One is left out from the start, whatever the paths. Each existing path raises the added
      // count and each missing one is appended, so two that exist give {"ok", "2", "1"}.
      Words answer = {"ok", "0", "1"};
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (::access(words[i].c_str(), F_OK) != 0)
          answer.push_back(words[i]);
        else
          answer[1] = std::to_string(std::stoi(answer[1]) + 1);
      }
      return answer;
    }
    if (words[0] == "cancel") return Words{"ok", "2"};
    if (words[0] == "play") return Words{"error", "no \x1b[31mtrack"};
    return Words{"ok", "playing", "1500", "60000", "2", "5", "40", "Tëst\ttitle"};
  });
  ProgramRun run = remote({"status"});
  EXPECT_EQ(run.code, 0) << run.err;
  // 1500 ms prints as 1.500, and the title's tab as \t, so that it is not taken for a field
  // separator.
  EXPECT_EQ(run.out, "playing\t1.500\t60.000\t2\t5\t40\tTëst\\ttitle\n");
  run = remote({"status", "--json"});
  EXPECT_EQ(run.out,
            "{\"state\":\"playing\",\"position\":1.500,\"length\":60.000,\"index\":2,\"count\":5,"
            "\"volume\":40,\"title\":\"Tëst\\u0009title\"}\n");
  run = remote({"volume", "+5"});
  EXPECT_EQ(run.out, "volume 40\n");
  EXPECT_EQ(remote({"toggle"}).out, "");
  run = remote({"add", scratch_.path(), "/"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "2 added to the playlist, 1 left out (not music, unreadable or missing)\n");
  // Missing paths go to the player with the rest, which names them; the command fails.
  const std::string missing = scratch_ / "missing\x1b[2J.mp3";
  run = remote({"add", scratch_.path(), missing});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "1 added to the playlist, 1 left out (not music, unreadable or missing)\n");
  EXPECT_EQ(run.err, "lirovanto-remote: not found: " + scratch_ / "missing\\e[2J.mp3\n");
  // Nothing the player says reaches the terminal as a control sequence.
  run = remote({"add", "/forged"});
  // count refuses the forged number, so neither it nor the text around it is printed.
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "lirovanto-remote: the player's answer is not understood\n");
  run = remote({"play"});
  EXPECT_EQ(run.err, "lirovanto-remote: no \\e[31mtrack\n");
  EXPECT_EQ(remote({"cancel"}).out, "2 adds stopped\n");
}

TEST(RemoteCommand, UsageHelpAndVersion) {
  struct Case {
    Words args;
    int code;
    std::string out, err;
  };
  // These need neither a server nor a scratch folder: checkUsage refuses the words before the
  // command looks for the player.
  for (const Case& c : {
           Case{{}, 2, "", "lirovanto-remote: a command is missing (try --help)\n"},
           Case{{"dance"}, 2, "", "lirovanto-remote: unknown command dance (try --help)\n"},
           Case{{"seek"}, 2, "", "lirovanto-remote: wrong arguments for seek (try --help)\n"},
           Case{
               {"stop", "now"}, 2, "", "lirovanto-remote: wrong arguments for stop (try --help)\n"},
           Case{{"add"}, 2, "", "lirovanto-remote: wrong arguments for add (try --help)\n"},
       }) {
    Words argv = {LIROVANTO_REMOTE_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramRun run = runCapturing(argv);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
  }
  ProgramRun run = runCapturing({LIROVANTO_REMOTE_PROGRAM, "--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("Usage: lirovanto-remote"), std::string::npos);
  run = runCapturing({LIROVANTO_REMOTE_PROGRAM, "--version"});
  // rfind from position 0 finds only a match at the very start, so the version that follows is
  // left open.
  EXPECT_EQ(run.out.rfind("lirovanto-remote ", 0), 0u);
}

}  // namespace
}  // namespace lirovanto::remote
