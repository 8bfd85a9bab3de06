// mixer_test.cpp: the mixer against a fake output that records what it is asked: while no
// channel has anything to play, the mixer lets the output rest and makes no passes at all;
// resuming, seeking and adding wake it; a pause ends a wait for a device that asks for nothing;
// a decoder that is slow to close holds up no caller; an output lost while resting is reported
// and only reopened once something is to be played. Against a fake device with a queue it can
// give back: a volume change and a seek are heard from the frame the device had got to, and
// the music goes on without a frame skipped or repeated.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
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

// A device that holds the last kQueueFrames written and plays what goes beyond them; it can
// give back all it holds. Once `parkAt` frames have been written it asks for nothing until
// woken. The test reads everything played, frame by frame.
constexpr size_t kQueueFrames = kMixRate * 6 / 10;  // longer than one pass mixes

struct Device {
  std::mutex mutex;              // guards every member
  std::vector<int16_t> written;  // every frame written, stereo, by output frame
  size_t parkAt = SIZE_MAX;
  bool parked = false;
  int takeBacks = 0;
  size_t refill = 0;  // frames given back and not written again yet

  size_t played() const {
    return written.size() / 2 > kQueueFrames ? written.size() / 2 - kQueueFrames : 0;
  }
};

class QueueOutput final : public Output {
 public:
  explicit QueueOutput(std::shared_ptr<Device> device) : device_(std::move(device)) {}
  bool write(const int16_t* frames, size_t count) noexcept override {
    std::lock_guard lock(device_->mutex);
    device_->written.insert(device_->written.end(), frames, frames + count * 2);
    device_->refill -= std::min(device_->refill, count);
    return true;
  }
  std::optional<size_t> framesWanted(size_t most, Wakeup& wakeup) noexcept override {
    {
      std::lock_guard lock(device_->mutex);
      if (device_->refill > 0) return std::min(most, device_->refill);
      if (device_->written.size() / 2 < device_->parkAt) return std::min(most, kBlockFrames);
      device_->parked = true;
    }
    wakeup.wait();
    std::lock_guard lock(device_->mutex);
    device_->parked = false;
    return 0;
  }
  uint64_t latencyFrames() noexcept override {
    std::lock_guard lock(device_->mutex);
    return device_->written.size() / 2 - device_->played();
  }
  uint64_t replaceable() noexcept override { return latencyFrames(); }
  // It plays only as it is written, not in real time: the mixer's clock must not run on.
  double framesPerSecond() const noexcept override { return 0; }
  void takeBack(uint64_t frames) noexcept override {
    std::lock_guard lock(device_->mutex);
    device_->written.resize(device_->written.size() - frames * 2);
    device_->refill = frames;
    ++device_->takeBacks;
  }

 private:
  std::shared_ptr<Device> device_;
};

// Tells every frame apart: the right side is a steady 0.5 and the left one counts the frames
// (modulo kCodes), scaled by the same gain, so that a recording shows the gain and the frame.
// Its seeks land a few frames late, as some formats' do: audio that is mixed again must come
// from what was kept, not from a seek.
constexpr int kCodes = 4096;

class CountingDecoder final : public Decoder {
 public:
  // `length` frames, the first of which shows `firstCode`.
  explicit CountingDecoder(uint64_t length = UINT64_MAX, int firstCode = 0)
      : length_(length), firstCode_(firstCode) {}
  size_t read(float* out, size_t frames) noexcept override {
    frames = static_cast<size_t>(std::min<uint64_t>(frames, length_ - std::min(next_, length_)));
    for (size_t i = 0; i < frames; ++i, ++next_) {
      const uint64_t code = (next_ + static_cast<uint64_t>(firstCode_)) % kCodes;
      out[2 * i] = 0.5f * static_cast<float>(code) / kCodes;
      out[2 * i + 1] = 0.5f;
    }
    return frames;
  }
  bool finished() const noexcept override { return next_ >= length_; }
  bool seek(uint64_t frame) noexcept override {
    next_ = frame + 7;
    return true;
  }

 private:
  const uint64_t length_;
  const int firstCode_;
  uint64_t next_ = 0;
};

struct Heard {
  double gain;  // 0 to 1
  int code;     // the sound's frame modulo kCodes; meaningless where the gain is near 0
};

Heard heardAt(const std::vector<int16_t>& pcm, size_t frame) {
  const double gain = pcm[2 * frame + 1] / (0.5 * 32768);
  const double code = gain > 0 ? pcm[2 * frame] / (gain * 0.5 * 32768) * kCodes : 0;
  return Heard{gain, static_cast<int>(std::lround(code)) % kCodes};
}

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

namespace {

class TakeBackTest : public ::testing::Test {
 protected:
  TakeBackTest() {
    mixer = std::make_unique<Mixer>(std::make_unique<QueueOutput>(device), OutputSettings{}, 4);
  }
  std::shared_ptr<Channel> play(std::unique_ptr<Decoder> decoder,
                                std::shared_ptr<Channel> predecessor = nullptr) {
    auto added = std::make_shared<Channel>(std::move(decoder), 0, false, mixer->clock(),
                                           mixer->wakeup(), std::move(predecessor));
    std::shared_ptr<Channel> evicted;
    EXPECT_EQ(mixer->add(added, &evicted), FMOD_OK);
    return added;
  }
  ~TakeBackTest() override { mixer.reset(); }

  // Lets the device run until `frames` have been written and parks it there; then makes
  // `change` and waits until what the device gave back for it has been written again.
  // Answers the frames played when the change was made.
  size_t changeAt(size_t frames, const std::function<void()>& change) {
    const size_t played = parkAt(frames);
    int takeBacks = 0;
    {
      std::lock_guard lock(device->mutex);
      takeBacks = device->takeBacks;
    }
    change();
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(device->mutex);
      return device->takeBacks > takeBacks && device->refill == 0 && device->parked;
    })) << "nothing was taken back";
    return played;
  }
  size_t parkAt(size_t frames) {
    {
      std::lock_guard lock(device->mutex);
      device->parkAt = frames;
    }
    mixer->wakeup()->raise();
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(device->mutex);
      return device->parked && device->written.size() / 2 >= frames;
    }));
    std::lock_guard lock(device->mutex);
    return device->played();
  }
  std::vector<int16_t> played() {
    std::lock_guard lock(device->mutex);
    return std::vector<int16_t>(
        device->written.begin(),
        device->written.begin() + static_cast<ptrdiff_t>(device->played() * 2));
  }

  std::shared_ptr<Device> device = std::make_shared<Device>();
  std::unique_ptr<Mixer> mixer;
};

TEST_F(TakeBackTest, VolumeAndSeekAreHeardFromWhereTheDeviceWasWithoutASeam) {
  const auto channel = play(std::make_unique<CountingDecoder>());
  const size_t second = kMixRate;
  const size_t turnedDown = changeAt(second, [&] { channel->setVolume(0.5f); });
  const size_t sought = changeAt(2 * second, [&] { channel->setPositionMs(10000); });
  parkAt(3 * second);  // lets the device play past the seek
  const std::vector<int16_t> pcm = played();
  ASSERT_GE(pcm.size() / 2, sought + second / 2);

  // Up to where the device had played, the music is as it was; from there the gain glides down
  // within a ramp and the frames run on, none skipped or repeated.
  for (size_t frame = 0; frame + 1 < sought; ++frame) {
    const Heard now = heardAt(pcm, frame);
    const Heard next = heardAt(pcm, frame + 1);
    ASSERT_EQ(next.code, (now.code + 1) % kCodes) << "at frame " << frame;
    const double expected = frame < turnedDown                    ? 1.0
                            : frame > turnedDown + kMixRate / 100 ? 0.5
                                                                  : now.gain;
    ASSERT_NEAR(now.gain, expected, 0.01) << "at frame " << frame;
    ASSERT_NEAR(next.gain, now.gain, 0.01) << "the gain jumped at frame " << frame;
  }
  // The seek fades out from where the device had played, and fades in at 10 s.
  EXPECT_NEAR(heardAt(pcm, sought).gain, 0.5, 0.01);
  double quietest = 1;
  for (size_t frame = sought; frame < sought + kMixRate / 100; ++frame) {
    quietest = std::min(quietest, heardAt(pcm, frame).gain);
  }
  EXPECT_LT(quietest, 0.01) << "the seek was not heard at once";
  const size_t landed = sought + kMixRate / 100;
  EXPECT_NEAR(heardAt(pcm, landed).gain, 0.5, 0.01);
  const int firstCode = heardAt(pcm, landed).code;
  for (size_t frame = landed; frame + 1 < pcm.size() / 2; ++frame) {
    ASSERT_EQ(heardAt(pcm, frame + 1).code, (heardAt(pcm, frame).code + 1) % kCodes);
  }
  // Where the music goes on after the jump: 10 s in, plus the frames since it landed there.
  const auto landedAt = static_cast<int>((10 * second) % kCodes);
  const int since = (firstCode - landedAt + kCodes) % kCodes;
  EXPECT_LT(since, static_cast<int>(kMixRate / 20)) << "the seek landed elsewhere";
}

// The output gives back the end of one track and the start of the one queued after it: both
// are mixed again, and the second still follows the first frame for frame.
TEST_F(TakeBackTest, AChangeAcrossTheSeamToTheQueuedTrackKeepsTheSeam) {
  const size_t firstLength = kMixRate;
  const int secondCode = 1000;
  const auto first = play(std::make_unique<CountingDecoder>(firstLength));
  play(std::make_unique<CountingDecoder>(UINT64_MAX, secondCode), first);
  // The queue then runs from 0.4 s before the seam to 0.2 s after it: more than one pass.
  const size_t turnedDown =
      changeAt(firstLength + kQueueFrames / 3, [&] { first->setVolume(0.5f); });
  ASSERT_LT(turnedDown, firstLength);
  parkAt(firstLength + kMixRate / 2 + kQueueFrames);
  const std::vector<int16_t> pcm = played();
  ASSERT_GE(pcm.size() / 2, firstLength + kMixRate / 4);

  for (size_t frame = 0; frame + 1 < pcm.size() / 2; ++frame) {
    const Heard next = heardAt(pcm, frame + 1);
    const int expectedCode =
        frame + 1 < firstLength ? static_cast<int>((frame + 1) % kCodes)
                                : static_cast<int>((frame + 1 - firstLength + secondCode) % kCodes);
    ASSERT_EQ(next.code, expectedCode) << "at frame " << frame + 1;
  }
  EXPECT_NEAR(heardAt(pcm, firstLength - 1).gain, 0.5, 0.01);
  EXPECT_NEAR(heardAt(pcm, firstLength).gain, 1.0, 0.01) << "the queued track keeps its volume";
}

}  // namespace
