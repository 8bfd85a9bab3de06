// MprisTest.cpp: the server on a private session bus with a scripted player, driven and read by
// the real playerctl client; the signals it sends, watched by a client of the test's own.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "mpris/Server.h"
#include "testsupport/Programs.h"
#include "testsupport/SessionBus.h"
#include "testsupport/Wait.h"

namespace lirovanto::mpris {
namespace {

using testsupport::eventually;

// A player that records each request and answers with the state the test gives it.
class ScriptedPlayer : public Player {
 public:
  State state() override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void set(const State& state) {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  void playPause() override { record("PlayPause"); }
  void play() override { record("Play"); }
  void pause() override { record("Pause"); }
  void stop() override { record("Stop"); }
  void next() override { record("Next"); }
  void previous() override { record("Previous"); }
  void seekBy(std::int64_t offsetUs) override {
    std::lock_guard lock(mutex_);
    requests_.push_back("seekBy " + std::to_string(offsetUs));
    state_.positionUs += offsetUs;
  }
  void setVolume(double volume) override { record("volume " + std::to_string(volume)); }
  void setLoop(Loop loop) override { record("loop " + std::to_string(static_cast<int>(loop))); }
  void setShuffle(bool shuffle) override { record(shuffle ? "shuffle on" : "shuffle off"); }

 private:
  void record(std::string request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }

  std::mutex mutex_;
  State state_;
  std::vector<std::string> requests_;
};

// A playing track: 60 s long, at 10 s.
State playingState() {
  State state;
  state.playback = Playback::Playing;
  state.positionUs = 10'000'000;
  state.track = {"/lirovanto/track/2", "Song",  "Singer", "file:///music/song%20one.flac",
                 60'000'000,           "Album", 7,        "file:///cache/cover-1.png"};
  state.volume = 0.75;
  state.loop = Loop::Playlist;
  state.canGoNext = state.canGoPrevious = state.canPlay = state.canPause = state.canSeek = true;
  return state;
}

Identity testIdentity() { return {"lirovanto", "Lirovanto", {"file"}, {"audio/mpeg"}}; }

// playerctl for the player named lirovanto: what it printed (last line end taken off), or
// "failed: " and its errors.
std::string playerctl(std::vector<std::string> args) {
  args.insert(args.begin(), {"playerctl", "-p", "lirovanto"});
  const testsupport::ProgramRun run = testsupport::runCapturing(args);
  if (run.code != 0) return "failed: " + run.err;
  return run.out.empty() || run.out.back() != '\n' ? run.out
                                                   : run.out.substr(0, run.out.size() - 1);
}

class MprisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.started());
    player_.set(playingState());
    server_ =
        std::make_unique<Server>(player_, testIdentity(), -1, [this](const std::string& text) {
          std::lock_guard lock(reportMutex_);
          reports_.push_back(text);
        });
    ASSERT_TRUE(eventually([] { return playerctl({"status"}) == "Playing"; }))
        << playerctl({"status"});
  }
  void TearDown() override {
    server_.reset();
    std::lock_guard lock(reportMutex_);
    EXPECT_TRUE(reports_.empty()) << reports_.front();
  }

  testsupport::SessionBus bus_;
  ScriptedPlayer player_;
  std::mutex reportMutex_;
  std::vector<std::string> reports_;
  std::unique_ptr<Server> server_;
};

TEST_F(MprisTest, PlayerctlReadsTheState) {
  State paused = playingState();  // paused: the client takes the position as it is
  paused.playback = Playback::Paused;
  player_.set(paused);
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  const Case cases[] = {
      {{"status"}, "Paused"},
      {{"metadata", "xesam:title"}, "Song"},
      {{"metadata", "xesam:artist"}, "Singer"},
      {{"metadata", "mpris:length"}, "60000000"},
      {{"metadata", "mpris:trackid"}, "'/lirovanto/track/2'"},
      {{"metadata", "xesam:url"}, "file:///music/song%20one.flac"},
      {{"metadata", "xesam:album"}, "Album"},
      {{"metadata", "xesam:trackNumber"}, "7"},
      {{"metadata", "mpris:artUrl"}, "file:///cache/cover-1.png"},
      {{"position"}, "10.000000"},
      {{"volume"}, "0.750000"},
      {{"loop"}, "Playlist"},
      {{"shuffle"}, "Off"},
  };
  for (const Case& c : cases) EXPECT_EQ(playerctl(c.args), c.printed) << c.args.back();

  player_.set(State{});  // no track: the client finds no metadata
  EXPECT_EQ(playerctl({"status"}), "Stopped");
  EXPECT_EQ(playerctl({"metadata"}), "failed: No player could handle this command\n");
}

TEST_F(MprisTest, PlayerctlCommandsReachThePlayer) {
  struct Case {
    std::vector<std::string> args;
    std::string request;  // "" for none
  };
  const Case cases[] = {
      {{"play-pause"}, "PlayPause"},
      {{"play"}, "Play"},
      {{"pause"}, "Pause"},
      {{"stop"}, "Stop"},
      {{"next"}, "Next"},
      {{"previous"}, "Previous"},
      {{"position", "30"}, "seekBy 20000000"},    // SetPosition: 30 s, from 10 s
      {{"position", "5+"}, "seekBy 5000000"},     // Seek: now at 35 s
      {{"position", "40-"}, "seekBy -35000000"},  // Seek back past the start: to 0
      {{"position", "61+"}, "Next"},              // Seek past the end
      {{"position", "61"}, ""},                   // SetPosition past the end: ignored
      {{"volume", "0.5"}, "volume 0.500000"},
      {{"volume", "1.5"}, "volume 1.000000"},
      {{"loop", "Track"}, "loop 1"},
      {{"loop", "None"}, "loop 0"},
      {{"shuffle", "On"}, "shuffle on"},
  };
  for (const Case& c : cases) {
    const std::size_t before = player_.requests().size();
    EXPECT_EQ(playerctl(c.args), "") << c.args[0];
    const std::vector<std::string> requests = player_.requests();
    const std::string made = requests.size() > before ? requests.back() : "";
    EXPECT_EQ(made, c.request) << c.args[0];
    EXPECT_LE(requests.size(), before + 1) << c.args[0];
  }
  EXPECT_NE(playerctl({"open", "file:///music/a.flac"}).find("failed"), std::string::npos);
}

// Seek offsets at the ends of their range: past the end is the next track, before the start
// is the start, whatever the position adds to them.
TEST_F(MprisTest, HugeSeekOffsetsGoToTheNextTrackOrTheStart) {
  sd_bus* client = nullptr;
  ASSERT_GE(sd_bus_open_user(&client), 0);
  const std::pair<std::int64_t, std::string> cases[] = {
      {std::numeric_limits<std::int64_t>::max(), "Next"},
      {std::numeric_limits<std::int64_t>::max() - 5'000'000, "Next"},
      {std::numeric_limits<std::int64_t>::min(), "seekBy -10000000"},
  };
  for (const auto& [offset, request] : cases) {
    player_.set(playingState());  // at 10 s of 60
    sd_bus_error error = SD_BUS_ERROR_NULL;
    EXPECT_GE(
        sd_bus_call_method(client, "org.mpris.MediaPlayer2.lirovanto", "/org/mpris/MediaPlayer2",
                           "org.mpris.MediaPlayer2.Player", "Seek", &error, nullptr, "x", offset),
        0)
        << offset;
    sd_bus_error_free(&error);
    EXPECT_EQ(player_.requests().back(), request) << offset;
  }
  sd_bus_flush_close_unref(client);
}

// A client of the test's own that records the player's signals: "PropertiesChanged" with the
// names of the changed properties, "Seeked" with the position.
class SignalWatch {
 public:
  SignalWatch() {
    ok_ = sd_bus_open_user(&bus_) >= 0 &&
          sd_bus_match_signal(bus_, nullptr, nullptr, "/org/mpris/MediaPlayer2", nullptr, nullptr,
                              &SignalWatch::heard, this) >= 0;
  }
  ~SignalWatch() { sd_bus_flush_close_unref(bus_); }

  bool ok() const { return ok_; }
  // Waits until `count` signals have come; all of them.
  std::vector<std::string> waitFor(std::size_t count) {
    eventually([&] {
      while (sd_bus_process(bus_, nullptr) > 0) {}
      return signals_.size() >= count;
    });
    return signals_;
  }

 private:
  static int heard(sd_bus_message* m, void* self, sd_bus_error*) {
    auto& watch = *static_cast<SignalWatch*>(self);
    std::string text = sd_bus_message_get_member(m);
    if (text == "Seeked") {
      std::int64_t position = 0;
      sd_bus_message_read(m, "x", &position);
      text += " " + std::to_string(position);
    } else if (text == "PropertiesChanged") {
      const char* interface = nullptr;
      sd_bus_message_read(m, "s", &interface);
      sd_bus_message_enter_container(m, 'a', "{sv}");
      while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        sd_bus_message_read(m, "s", &name);
        text += std::string(" ") + name;
        sd_bus_message_skip(m, "v");
        sd_bus_message_exit_container(m);
      }
    }
    watch.signals_.push_back(text);
    return 0;
  }

  sd_bus* bus_ = nullptr;
  bool ok_ = false;
  std::vector<std::string> signals_;
};

// Only what changed is announced: nothing for a look that finds no change, the property that
// changed, the new track without a seek, a jump of the position as a seek (once, also for a
// seek asked for on the bus).
TEST_F(MprisTest, ChangesAreAnnouncedOnceAndOnlyWhatChanged) {
  SignalWatch watch;
  ASSERT_TRUE(watch.ok());
  State state = playingState();
  server_->changed();  // nothing changed
  state.volume = 0.5;
  player_.set(state);
  server_->changed();
  EXPECT_EQ(watch.waitFor(1), (std::vector<std::string>{"PropertiesChanged Volume"}));

  state.playback = Playback::Paused;
  player_.set(state);
  server_->changed();
  EXPECT_EQ(watch.waitFor(2).back(), "PropertiesChanged PlaybackStatus");

  state.track.id = "/lirovanto/track/3";
  state.track.title = "Another";
  state.positionUs = 0;
  state.canGoNext = false;
  player_.set(state);
  server_->changed();
  EXPECT_EQ(watch.waitFor(3).back(), "PropertiesChanged Metadata CanGoNext");

  state.positionUs = 30'000'000;  // paused, yet elsewhere: sought
  player_.set(state);
  server_->changed();
  EXPECT_EQ(watch.waitFor(4).back(), "Seeked 30000000");

  ASSERT_EQ(playerctl({"position", "5+"}), "");
  server_->changed();  // as the player's own notifier would after the seek
  state.positionUs = 35'000'000;
  state.shuffle = true;
  player_.set(state);
  server_->changed();
  const std::vector<std::string> signals = watch.waitFor(6);
  EXPECT_EQ(std::vector<std::string>(signals.begin() + 4, signals.end()),
            (std::vector<std::string>{"Seeked 35000000", "PropertiesChanged Shuffle"}));
}

// A second server on the same bus takes the name with its instance; both are listed.
TEST_F(MprisTest, ASecondPlayerTakesAnInstanceName) {
  ScriptedPlayer second;
  Server other(second, testIdentity(), -1, [](const std::string&) {});
  const std::string instance = "lirovanto.instance" + std::to_string(::getpid());
  EXPECT_TRUE(eventually([&] {
    return testsupport::runCapturing({"playerctl", "-l"}).out == "lirovanto\n" + instance + "\n";
  })) << testsupport::runCapturing({"playerctl", "-l"}).out;
}

// Without a usable bus the server says why, once, and stops cleanly.
TEST(MprisWithoutBus, SaysWhyAndStops) {
  struct Case {
    const char* address;  // nullptr: unset
    std::string report;
  };
  const Case cases[] = {
      {nullptr, "no session bus"},
      {"unix:path=/nonexistent/bus", "cannot use the session bus at unix:path=/nonexistent/bus"},
  };
  for (const Case& c : cases) {
    if (c.address == nullptr) {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
    }
    ScriptedPlayer player;
    std::mutex mutex;
    std::vector<std::string> reports;
    {
      Server server(player, testIdentity(), -1, [&](const std::string& text) {
        std::lock_guard lock(mutex);
        reports.push_back(text);
      });
      EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !reports.empty();
      }));
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(c.report, 0), 0u) << reports[0];
  }
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace lirovanto::mpris
