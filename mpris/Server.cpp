// Server.cpp: the server's thread: connecting, the poll loop, and announcing changes.
#include "mpris/Server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "mpris/Interfaces.h"

namespace lirovanto::mpris {
namespace {

constexpr const char* kNamePrefix = "org.mpris.MediaPlayer2.";
// A position this far from where playing on would have taken it was sought.
constexpr std::int64_t kJumpUs = 1'000'000;

std::int64_t monotonicUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

// poll()'s timeout until sd-bus's next deadline (CLOCK_MONOTONIC µs; UINT64_MAX for none).
int timeoutUntil(std::uint64_t deadlineUs) {
  if (deadlineUs == UINT64_MAX) return -1;
  const std::int64_t left = static_cast<std::int64_t>(deadlineUs) - monotonicUs();
  // Rounds up: 1500 µs cut down to 1 ms would wake poll() before the deadline, so it becomes 2 ms.
  // A deadline already past gives 0; the cap keeps the value within int, and waking early only
  // costs another pass of serve().
  return static_cast<int>(std::clamp<std::int64_t>((left + 999) / 1000, 0, 60000));
}

// One read takes an eventfd's whole count and resets it, so several changed() calls before a
// wake-up lead to one look at the player.
void drain(int fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t got = ::read(fd, &count, sizeof count);
}

std::string errorText(int negativeErrno) { return std::strerror(-negativeErrno); }

// The properties that PropertiesChanged announces, and how a change of each shows.
struct Watched {
  const char* name;
  bool (*differs)(const State& a, const State& b);
};
// The order here is the order of the names in the signal. The position is left out because it
// moves by itself while playing; jumped() judges it instead.
const Watched kWatched[] = {
    {"PlaybackStatus", [](const State& a, const State& b) { return a.playback != b.playback; }},
    {"Metadata", [](const State& a, const State& b) { return a.track != b.track; }},
    {"Volume", [](const State& a, const State& b) { return a.volume != b.volume; }},
    {"LoopStatus", [](const State& a, const State& b) { return a.loop != b.loop; }},
    {"Shuffle", [](const State& a, const State& b) { return a.shuffle != b.shuffle; }},
    {"CanGoNext", [](const State& a, const State& b) { return a.canGoNext != b.canGoNext; }},
    {"CanGoPrevious",
     [](const State& a, const State& b) { return a.canGoPrevious != b.canGoPrevious; }},
    {"CanPlay", [](const State& a, const State& b) { return a.canPlay != b.canPlay; }},
    {"CanPause", [](const State& a, const State& b) { return a.canPause != b.canPause; }},
    {"CanSeek", [](const State& a, const State& b) { return a.canSeek != b.canSeek; }},
};

// Whether the position of the same track moved elsewhere than playing on from `before`
// (taken at beforeUs) would have taken it by nowUs.
bool jumped(const State& before, std::int64_t beforeUs, const State& now, std::int64_t nowUs) {
  // Positions in different tracks cannot be compared, so a track change is told by Metadata alone.
  if (now.track.id.empty() || now.track != before.track) return false;
  if (before.playback == Playback::Stopped || now.playback == Playback::Stopped) return false;
  // Playing at 10 s and looked at 4 s later, 14 s is expected: 14.6 s is within the limit, 30 s is
  // a seek. While paused the expected position stays put.
  const std::int64_t played = before.playback == Playback::Playing ? nowUs - beforeUs : 0;
  return std::llabs(now.positionUs - (before.positionUs + played)) > kJumpUs;
}

}  // namespace

Server::Server(Player& player, Identity identity, int changeFd, Report report)
    : player_(player),
      identity_(std::move(identity)),
      changeFd_(changeFd),
      report_(std::move(report)) {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) address_ = address;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  // Started last, in the body: run() uses members declared after thread_, which are initialised by
  // now.
  thread_ = std::thread([this] { run(); });
}

Server::~Server() {
  // Set before the wake-up, so that the woken thread finds it in serve(). The join comes before
  // the close because the thread polls wakeFd_ until it ends.
  stopping_ = true;
  changed();
  thread_.join();
  ::close(wakeFd_);
}

void Server::changed() noexcept {
  const std::uint64_t one = 1;
  // The write fails when the counter is full, but then the descriptor is already readable and the
  // thread wakes anyway.
  [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

const State& Server::state() {
  if (!currentFresh_) {
    current_ = player_.state();
    currentFresh_ = true;
  }
  return current_;
}

void Server::seekBy(std::int64_t offsetUs) {
  player_.seekBy(offsetUs);
  // A copy read before the seek is stale. Moving announced_ to the new position keeps the next
  // announceChanges() from sending a second Seeked; other differences are left for it to announce.
  currentFresh_ = false;
  const State& now = state();
  announced_.positionUs = now.positionUs;
  announcedAtUs_ = monotonicUs();
  announceSeek(now.positionUs);
}

void Server::announceSeek(std::int64_t positionUs) {
  sd_bus_emit_signal(bus_, kObjectPath, kPlayerInterface, "Seeked", "x", positionUs);
}

void Server::run() {
  if (!connect()) return;
  while (serve()) {}
  sd_bus_flush_close_unref(bus_);
  bus_ = nullptr;
}

bool Server::connect() {
  if (address_.empty()) {
    report_("no session bus");
    return false;
  }
  int result = sd_bus_new(&bus_);
  if (result >= 0) result = sd_bus_set_address(bus_, address_.c_str());
  if (result >= 0) result = sd_bus_set_bus_client(bus_, 1);
  if (result >= 0) result = sd_bus_start(bus_);
  if (result >= 0) result = addInterfaces(bus_, *this);
  if (result < 0) {
    report_("cannot use the session bus at " + address_ + ": " + errorText(result));
    bus_ = sd_bus_unref(bus_);
    return false;
  }
  // The baseline for the first comparison. The name is asked for last, so whoever finds the player
  // by it finds the interfaces in place.
  announced_ = state();
  announcedAtUs_ = monotonicUs();
  requestName(kNamePrefix + identity_.busName);
  return true;
}

struct NameReply {
  static int handle(sd_bus_message* reply, void* server, sd_bus_error*) {
    constexpr std::uint32_t kPrimaryOwner = 1, kAlreadyOwner = 4;
    std::uint32_t answer = 0;
    // An error reply holds no code to read and counts as a refusal.
    const bool owned = !sd_bus_message_is_method_error(reply, nullptr) &&
                       sd_bus_message_read(reply, "u", &answer) >= 0 &&
                       (answer == kPrimaryOwner || answer == kAlreadyOwner);
    static_cast<Server*>(server)->nameAnswered(owned);
    return 1;
  }
};

void Server::requestName(const std::string& name) {
  // Flags of 0 neither replace an owner nor queue for the name, so a taken one is refused and
  // nameAnswered() can try another.
  const int result =
      sd_bus_request_name_async(bus_, nullptr, name.c_str(), 0, &NameReply::handle, this);
  if (result < 0) report_("cannot ask for the bus name " + name + ": " + errorText(result));
}

void Server::nameAnswered(bool owned) {
  if (owned) return;
  // There is one retry; a second refusal is reported and the server goes on without a name of its
  // own choosing.
  if (triedInstanceName_) {
    report_("the bus names are taken");
    return;
  }
  triedInstanceName_ = true;
  requestName(kNamePrefix + identity_.busName + ".instance" + std::to_string(::getpid()));
}

bool Server::serve() {
  int result = 0;
  // Polling has to wait until sd-bus has nothing left: messages it has already read from the
  // socket would not make the descriptor readable again.
  do {
    currentFresh_ = false;  // each message sees the state as it is now
    result = sd_bus_process(bus_, nullptr);
  } while (result > 0);
  if (result < 0) {
    report_("lost the session bus: " + errorText(result));
    return false;
  }
  std::uint64_t deadline = UINT64_MAX;
  sd_bus_get_timeout(bus_, &deadline);
  // The events sd-bus waits for change as it works, so they are asked anew on each pass. changeFd_
  // comes last so that a smaller count leaves it out.
  pollfd fds[] = {{wakeFd_, POLLIN, 0},
                  {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                  {changeFd_, POLLIN, 0}};
  const nfds_t count = changeFd_ >= 0 ? 3 : 2;
  if (::poll(fds, count, timeoutUntil(deadline)) < 0 && errno != EINTR) {
    report_(std::string("poll: ") + std::strerror(errno));
    return false;
  }
  bool changes = false;
  // Index 1, the bus, is left to sd_bus_process() in the next pass. After EINTR each revents is
  // still 0, so nothing counts as a change.
  for (const nfds_t i : {nfds_t{0}, nfds_t{2}}) {
    if (i < count && fds[i].revents != 0) {
      drain(fds[i].fd);
      changes = true;
    }
  }
  if (stopping_) return false;
  if (changes) announceChanges();
  return true;
}

void Server::announceChanges() {
  currentFresh_ = false;
  const State now = state();
  const std::int64_t nowUs = monotonicUs();
  std::vector<const char*> names;
  for (const Watched& watched : kWatched)
    if (watched.differs(announced_, now)) names.push_back(watched.name);
  const bool sought = jumped(announced_, announcedAtUs_, now, nowUs);
  // Moved on even when nothing is sent, so the next look measures the position from this one.
  announced_ = now;
  announcedAtUs_ = nowUs;
  if (!names.empty()) {
    names.push_back(nullptr);
    sd_bus_emit_properties_changed_strv(bus_, kObjectPath, kPlayerInterface,
                                        const_cast<char**>(names.data()));
  }
  if (sought) announceSeek(now.positionUs);
}

}  // namespace lirovanto::mpris
