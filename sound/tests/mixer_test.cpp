// mixer_test.cpp: the mixer against a fake output that records what it is asked: while no
// channel has anything to play, the mixer lets the output rest and makes no passes at all;
// resuming, seeking and adding wake it; a pause ends a wait for a device that asks for nothing;
// a decoder that is slow to close holds up no caller; an output lost while resting is reported
// and only reopened once something is to be played.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "core/mixer.h"
#include "fixtures.h"

using namespace lirovanto::sound;
using namespace lirovanto::sound::testing;

namespace lirovanto::sound {
std::unique_ptr<Output> openNullOutput(const OutputOptions& options);  // null_output.cpp
}

namespace {

using namespace std::chrono_literals;

// Long enough for three periods of a mixer that would wake up every block, or every second.
constexpr auto kQuietSpan = 300ms;

// What the fake output was asked, shared with the test.
struct OutputRecord {
  std::atomic<int> writes{0};
  std::atomic<int> rests{0};
  std::atomic<int> drops{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> full{false};     // the device asks for nothing more
  std::atomic<bool> waiting{false};  // the mixer waits for it to ask
  std::function<void()> onFailure;   // set by the mixer thread while it rests
  std::mutex mutex;                  // guards onFailure
};

class RecordingOutput final : public Output {
 public:
  explicit RecordingOutput(std::shared_ptr<OutputRecord> record) : record_(std::move(record)) {}
  bool write(const int16_t*, size_t) noexcept override {
    std::this_thread::sleep_for(1ms);  // a device ten times faster than real time
    ++record_->writes;
    return !record_->failed;
  }
  std::optional<size_t> framesWanted(size_t most, Wakeup& wakeup) noexcept override {
    if (!record_->full) return std::min(most, kBlockFrames);
    record_->waiting = true;
    wakeup.wait();  // only a raise from elsewhere ends this
    record_->waiting = false;
    return 0;
  }
  uint64_t drop() noexcept override {
    ++record_->drops;
    record_->full = false;  // what it held is gone: it has room again
    return 0;
  }
  void rest(std::function<void()> onFailure) noexcept override {
    std::lock_guard lock(record_->mutex);
    record_->onFailure = std::move(onFailure);
    ++record_->rests;
  }
  bool healthy() noexcept override { return !record_->failed; }

 private:
  std::shared_ptr<OutputRecord> record_;
};

// Silence without end.
class EndlessDecoder final : public Decoder {
 public:
  size_t read(float* out, size_t frames) noexcept override {
    std::fill(out, out + frames * 2, 0.0f);
    return frames;
  }
  bool finished() const noexcept override { return false; }
  bool seek(uint64_t) noexcept override { return true; }
};

// Silence without end, from a decoder that does not close until it is let.
class SlowToCloseDecoder final : public Decoder {
 public:
  SlowToCloseDecoder(std::atomic<bool>& closing, std::shared_future<void> mayClose)
      : closing_(closing), mayClose_(std::move(mayClose)) {}
  ~SlowToCloseDecoder() override {
    closing_ = true;
    mayClose_.wait();
  }
  size_t read(float* out, size_t frames) noexcept override {
    std::fill(out, out + frames * 2, 0.0f);
    return frames;
  }
  bool finished() const noexcept override { return false; }
  bool seek(uint64_t) noexcept override { return true; }

 private:
  std::atomic<bool>& closing_;
  std::shared_future<void> mayClose_;
};

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() {
    static const OutputRow kNullRow{
        .name = "null", .takesArgument = false, .automatic = false, .open = openNullOutput};
    OutputSettings reopened;  // what the mixer opens after a loss
    reopened.row = &kNullRow;
    reopened.options.speed = 0;
    mixer = std::make_unique<Mixer>(std::make_unique<RecordingOutput>(record), reopened, 4);
  }
  std::shared_ptr<Channel> play(
      bool paused, std::unique_ptr<Decoder> decoder = std::make_unique<EndlessDecoder>()) {
    auto channel =
        std::make_shared<Channel>(std::move(decoder), 0, paused, mixer->clock(), mixer->wakeup());
    std::shared_ptr<Channel> evicted;
    EXPECT_EQ(mixer->add(channel, &evicted), FMOD_OK);
    return channel;
  }
  // The mixer has rested `rests` times and then makes no pass for a quiet span. A wake-up
  // already on its way when it came to rest may still take one pass, so a few spans are
  // looked at; a mixer that keeps waking is never quiet for one.
  void expectResting(int rests) {
    ASSERT_TRUE(eventually([&] { return record->rests == rests; }));
    const int writes = record->writes;
    bool quiet = false;
    for (int span = 0; span < 5 && !quiet; ++span) {
      const uint64_t passes = mixer->passes();
      std::this_thread::sleep_for(kQuietSpan);
      quiet = mixer->passes() == passes;
    }
    EXPECT_TRUE(quiet) << "the mixer kept waking while resting";
    EXPECT_EQ(record->writes, writes);
    EXPECT_EQ(record->rests, rests);
  }
  // `change` wakes the mixer without giving it anything to play: one pass, then it sleeps.
  void expectOnePassThenResting(int rests, const std::function<void()>& change) {
    const uint64_t before = mixer->passes();
    change();
    ASSERT_TRUE(eventually([&] { return mixer->passes() > before; }));
    expectResting(rests);
  }
  bool writing() {
    const int writes = record->writes;
    return eventually([&] { return record->writes > writes + 3; });
  }

  std::shared_ptr<OutputRecord> record = std::make_shared<OutputRecord>();
  std::unique_ptr<Mixer> mixer;
};

TEST_F(MixerTest, RestsWhileNothingPlaysAndWakesForWhatCanBeHeard) {
  expectResting(1);  // never started
  EXPECT_EQ(record->writes, 0);

  const auto channel = play(false);
  EXPECT_TRUE(writing());
  channel->setPaused(true);
  expectResting(2);
  // Sought while paused: still nothing to hear.
  expectOnePassThenResting(2, [&] { channel->setPositionMs(500); });
  channel->setPaused(false);
  EXPECT_TRUE(writing());
  channel->stop();
  expectResting(3);

  expectOnePassThenResting(3, [&] { play(true); });
  play(false);
  EXPECT_TRUE(writing());
}

TEST_F(MixerTest, APauseEndsTheWaitForADeviceThatAsksForNothing) {
  expectResting(1);
  const auto channel = play(false);
  EXPECT_TRUE(writing());
  record->full = true;
  ASSERT_TRUE(eventually([&] { return record->waiting.load(); }));
  channel->setPaused(true);
  EXPECT_TRUE(eventually([&] { return record->drops == 1; })) << "the pause was not dropped";
  expectResting(2);
}

TEST_F(MixerTest, ADecoderSlowToCloseHoldsUpNoOneAddingAChannel) {
  std::atomic<bool> closing{false};
  std::promise<void> mayClose;
  auto channel = play(false, std::make_unique<SlowToCloseDecoder>(closing, mayClose.get_future()));
  EXPECT_TRUE(writing());
  channel->stop();
  channel.reset();  // the mixer holds the last reference, and closes it once faded out
  ASSERT_TRUE(eventually([&] { return closing.load(); }));
  auto added = std::async(std::launch::async, [&] { return play(true); });
  const bool answered = eventually([&] { return added.wait_for(0s) == std::future_status::ready; });
  mayClose.set_value();
  EXPECT_TRUE(answered) << "adding a channel waited for another channel's decoder to close";
}

TEST_F(MixerTest, AnOutputLostWhileRestingIsReopenedOnlyForSomethingToPlay) {
  const auto channel = play(true);
  expectResting(1);
  record->failed = true;
  {
    std::lock_guard lock(record->mutex);
    ASSERT_TRUE(record->onFailure);
    record->onFailure();
  }
  ASSERT_TRUE(eventually([&] { return !mixer->outputOpen(); }));
  // No attempts to reopen while nothing is to be played.
  expectResting(1);
  EXPECT_FALSE(mixer->outputOpen());

  channel->setPaused(false);
  ASSERT_TRUE(eventually([&] { return mixer->outputOpen(); }));
  EXPECT_TRUE(eventually([&] { return channel->positionMs() > 0; }));
}

}  // namespace
