// pulse_output.cpp: plays through a PulseAudio (or PipeWire-Pulse) server. The connection's
// main loop runs on the mixer's own thread, with no thread of its own: the mixer mixes what the
// server asks for and writes it straight into the stream, so nothing is mixed ahead of what
// the server holds. After a write the mixer sleeps on its own wake-up signal until the server's
// next request is due (its queue tells when), then reads everything the server sent meanwhile
// at once: one wake-up per request, however many messages came with it. A raise of the signal
// (a pause, a seek, a stop) ends any wait at once, also one in the loop's poll; a server that
// stops asking fails the output after a timeout instead of hanging the mixer. While it rests
// the stream is closed (the connection stays and the mixer's sleep serves it), so that the
// server can suspend its sink and neither side has anything to do; the next write opens a
// stream again. A drop flushes the server's queue and lets the next write play at once,
// without waiting to fill the start threshold again. A take-back leaves the queue playing: the
// next write goes back over its end (a negative seek of the write index) and replaces it, and
// the server takes the new frames from where it has got to, so the music goes on without a
// gap. That lets the queue be long, and the mixer wake about three times a second. A PipeWire
// server does not play a take-back cleanly: there the queue stays short and nothing is taken
// back.
#include <poll.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>

#include "../base/mix_format.h"
#include "../base/sound_error.h"
#include "output.h"

namespace lirovanto::sound {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kConnectTimeout = 3s;
// A server may hold off its first requests for a second or so while its sink settles (a null
// sink does); a server that died closes the connection and fails the stream at once, so the
// timeout only has to catch one that hangs.
constexpr auto kWriteTimeout = 5s;
constexpr uint32_t kBytesPerFrame = kMixChannels * sizeof(int16_t);
constexpr uint32_t bytesForMs(uint32_t ms) { return kMixRate / 1000 * ms * kBytesPerFrame; }

// The server's queue, its sink's buffer included, and the pieces the server asks for it in:
// it asks once a piece of the queue has been played, so the queue never holds less than the
// target less a piece. The mixer looks a little after that: it then finds the request there.
struct QueueSize {
  uint32_t targetMs;
  uint32_t requestMs;
};
// A volume change or a seek replaces what is queued beyond the sink's buffer (a pause or a stop
// drops it), so the queue can be long: the mixer writes about three times a second. With this
// split the server keeps (700 - 2 * 300) / 2 = 50 ms in its sink's buffer.
constexpr QueueSize kReplacingQueue{700, 300};
// A PipeWire server takes more from the queue than it says its sink holds, so what is taken
// back there may already have been played. There nothing is taken back, and the queue is what
// a volume change or a seek waits for: ten writes a second.
constexpr QueueSize kPlainQueue{250, 100};
// What is taken back starts this long after what the sink has: the time the replacement takes
// to be mixed and to reach the server. Starting too early costs nothing but that start: the
// server plays what it has and takes the replacement from where it has got to.
constexpr pa_usec_t kTakeBackMarginUs = 50000;
constexpr auto kLateAfterRequest = 10ms;
constexpr uint32_t kStartMs = 20;  // the start threshold
// Between updates of the stream's clock while it plays: from the first, doubling to the last.
constexpr std::chrono::milliseconds kFirstTimingInterval = 25ms;
constexpr std::chrono::milliseconds kTimingInterval = 1s;

class PulseOutput final : public Output {
 public:
  PulseOutput() {
    loop_ = pa_mainloop_new();
    if (!loop_) throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: main loop");
    pa_mainloop_set_poll_func(loop_, pollUnlessRaised, this);
    try {
      connect();
    } catch (...) {
      shutDown();
      throw;
    }
  }
  ~PulseOutput() override { shutDown(); }

  // Takes what framesWanted found the server asking for, without waiting.
  bool write(const int16_t* frames, size_t count) noexcept override {
    if (!wakeUp() || failed()) return false;
    const size_t bytes = count * kBytesPerFrame;
    // The first write after a take-back goes back over what was taken back.
    const auto offset = -static_cast<int64_t>(std::exchange(takenBackBytes_, 0));
    if (pa_stream_write(stream_, frames, bytes, nullptr, offset, PA_SEEK_RELATIVE) < 0) {
      return false;
    }
    refillBytes_ -= std::min(refillBytes_, bytes);
    // After a drop the stream starts with the first write, not at its start threshold.
    if (std::exchange(startAtOnce_, false)) {
      finishLater(pa_stream_trigger(stream_, nullptr, nullptr));
    }
    // The client library sends from the loop: send now, since the mixer may next wait without
    // serving it (the last block of a track is followed by a rest).
    if (pa_mainloop_iterate(loop_, 0, nullptr) < 0) return false;
    updateClockWhenDue();
    quietUntil_ = refillBytes_ > 0 ? Clock::time_point{} : nextRequestDue();
    return true;
  }

  std::optional<size_t> framesWanted(size_t most, Wakeup& wakeup) noexcept override {
    if (!wakeUp()) return std::nullopt;
    if (refillBytes_ > 0) return std::min<size_t>(refillBytes_ / kBytesPerFrame, most);
    if (Clock::now() < quietUntil_ && wakeup.waitUntil(quietUntil_)) return 0;
    size_t writable = 0;
    const Served served = serve(
        [&] {
          if (failed()) return true;
          writable = pa_stream_writable_size(stream_);
          return writable > 0;
        },
        Clock::now() + kWriteTimeout, &wakeup);
    if (served == Served::Raised) return 0;
    if (served != Served::Done || failed() || writable == static_cast<size_t>(-1)) {
      return std::nullopt;
    }
    return std::min(writable / kBytesPerFrame, most);
  }

  // What the server holds and its sink has yet to play, as the stream's clock (interpolated
  // since the last timing update) tells it.
  uint64_t latencyFrames() noexcept override {
    if (!stream_) return 0;
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &usec, &negative) < 0 || negative) return 0;
    return usec * kMixRate / 1000000;
  }

  uint64_t replaceable() noexcept override {
    if (!replaces_ || failed() || takenBackBytes_ > 0) return 0;
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    if (!info || info->write_index_corrupt) return 0;
    const uint64_t queued = latencyFrames();
    const uint64_t playing = (info->sink_usec + kTakeBackMarginUs) * kMixRate / 1000000;
    return queued > playing ? std::min<uint64_t>(queued - playing, kMostTakenBackFrames) : 0;
  }

  void takeBack(uint64_t frames) noexcept override {
    takenBackBytes_ = frames * kBytesPerFrame;
    refillBytes_ = takenBackBytes_;
  }

  uint64_t drop() noexcept override {
    takenBackBytes_ = 0;
    refillBytes_ = 0;
    if (!stream_) return 0;
    const int64_t before = writeIndex();
    if (before < 0) return 0;
    if (!finish(pa_stream_flush(stream_, nullptr, nullptr)) ||
        !finish(pa_stream_update_timing_info(stream_, nullptr, nullptr))) {
      return 0;
    }
    // The server moved the write index back to what it has played.
    const int64_t after = writeIndex();
    startAtOnce_ = true;
    followStart();
    return after >= 0 && after <= before ? static_cast<uint64_t>(before - after) / kBytesPerFrame
                                         : 0;
  }

  void rest(std::function<void()> onFailure) noexcept override {
    onFailure_ = std::move(onFailure);
    closeStream();
  }

  void sleep(Wakeup& wakeup) noexcept override {
    if (!onFailure_) {  // not resting: nothing to serve
      wakeup.wait();
      return;
    }
    const auto lost = [this] {
      return loopFailed_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
    };
    serve(lost, std::nullopt, &wakeup);
    if (lost() && onFailure_) std::exchange(onFailure_, nullptr)();
  }

  bool healthy() noexcept override {
    return !loopFailed_ && pa_context_get_state(context_) == PA_CONTEXT_READY &&
           (!stream_ || pa_stream_get_state(stream_) == PA_STREAM_READY);
  }

 private:
  enum class Served { Done, Raised, TimedOut, LoopFailed };

  // Runs the main loop until `done()` holds, `deadline` passes or `wakeup` is raised (that
  // raise is consumed). A raise during the loop's poll ends it: the signal writes to the loop's
  // own wake-up pipe, and the poll does not wait at all when the signal was raised before it.
  template <typename Done>
  Served serve(Done done, std::optional<Clock::time_point> deadline, Wakeup* wakeup) noexcept {
    if (wakeup) wakeup->setInterrupt([loop = loop_] { pa_mainloop_wakeup(loop); });
    waitingOn_ = wakeup;
    Served served = Served::Done;
    for (;;) {
      if (done()) break;
      if (wakeup && wakeup->take()) {
        served = Served::Raised;
        break;
      }
      int timeoutUs = -1;
      if (deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(*deadline - Clock::now());
        if (left.count() <= 0) {
          served = Served::TimedOut;
          break;
        }
        timeoutUs = static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
      }
      if (pa_mainloop_prepare(loop_, timeoutUs) < 0 || pa_mainloop_poll(loop_) < 0 ||
          pa_mainloop_dispatch(loop_) < 0) {
        served = Served::LoopFailed;
        loopFailed_ = true;  // a poll that fails for good: the output has failed
        break;
      }
    }
    waitingOn_ = nullptr;
    if (wakeup) wakeup->setInterrupt(nullptr);
    return served;
  }

  // The loop's poll: does not wait when the signal being served was raised after the loop
  // emptied its wake-up pipe.
  static int pollUnlessRaised(pollfd* fds, unsigned long count, int timeoutMs, void* self) {
    Wakeup* waitingOn = static_cast<PulseOutput*>(self)->waitingOn_;
    if (waitingOn && waitingOn->raised()) timeoutMs = 0;
    return ::poll(fds, count, timeoutMs);
  }

  // Opens the stream again after a rest; false when that fails.
  bool wakeUp() noexcept {
    if (stream_) return true;
    onFailure_ = nullptr;
    try {
      openStream();
      return true;
    } catch (...) {
      closeStream();
      return false;
    }
  }

  // The connection or the stream failed (as of the last pass of the loop), or no stream is
  // open.
  bool failed() noexcept { return !stream_ || !healthy(); }

  // Bytes written to the stream so far, as the client library counts them; -1 if unknown.
  int64_t writeIndex() const noexcept {
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    return info && !info->write_index_corrupt ? info->write_index : -1;
  }

  // Waits until the server has done an operation; false when it fails, or the server does not
  // answer in time.
  bool finish(pa_operation* operation) noexcept {
    if (!operation) return false;
    serve([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
          Clock::now() + kConnectTimeout, nullptr);
    const pa_operation_state_t state = pa_operation_get_state(operation);
    if (state == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return state == PA_OPERATION_DONE;
  }
  static void finishLater(pa_operation* operation) noexcept {
    if (operation) pa_operation_unref(operation);
  }

  // Runs the loop until `state()` is positive; throws when it turns negative or takes too long.
  template <typename State>
  void waitFor(State state, const char* what) {
    serve([&] { return state() != 0; }, Clock::now() + kConnectTimeout, nullptr);
    if (state() <= 0) throw SoundError(FMOD_ERR_OUTPUT_INIT, what);
  }

  void connect() {
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Lirovanto");
    if (!context_) throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: context");
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: no server");
    }
    waitFor(
        [this] {
          const pa_context_state_t state = pa_context_get_state(context_);
          if (state == PA_CONTEXT_READY) return 1;
          return PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
        },
        "pulse: connection");
    finish(pa_context_get_server_info(context_, noteServer, this));
    openStream();
  }

  static void noteServer(pa_context*, const pa_server_info* info, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    const bool pipeWire =
        info && info->server_name &&
        std::string_view(info->server_name).find("PipeWire") != std::string_view::npos;
    output->replaces_ = !pipeWire;
    output->queue_ = pipeWire ? kPlainQueue : kReplacingQueue;
  }

  void openStream() {
    const pa_sample_spec format{PA_SAMPLE_S16LE, kMixRate, kMixChannels};
    stream_ = pa_stream_new(context_, "Lirovanto playback", &format, nullptr);
    if (!stream_) throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: stream");
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = bytesForMs(queue_.targetMs);
    // A small start threshold: after an underrun playback resumes at once.
    attributes.prebuf = bytesForMs(kStartMs);
    attributes.minreq = bytesForMs(queue_.requestMs);
    attributes.fragsize = static_cast<uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
      throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: playback");
    }
    waitFor(
        [this] {
          const pa_stream_state_t state = pa_stream_get_state(stream_);
          if (state == PA_STREAM_READY) return 1;
          return PA_STREAM_IS_GOOD(state) ? 0 : -1;
        },
        "pulse: stream");
  }

  // The stream's clock is set by timing updates, read as soon as the server answers: a reply
  // read late would be taken for a long round trip and put the clock off. While the stream
  // starts the clock is updated often, then once a second.
  void updateClockWhenDue() noexcept {
    if (Clock::now() < timingDue_) return;
    finish(pa_stream_update_timing_info(stream_, nullptr, nullptr));
    timingDue_ = Clock::now() + timingInterval_;
    timingInterval_ = std::min(timingInterval_ * 2, kTimingInterval);
  }

  // A little after the server's queue is down to where it asks for more.
  Clock::time_point nextRequestDue() noexcept {
    const uint64_t queued = latencyFrames();
    const uint64_t asksAt = uint64_t{kMixRate} * (queue_.targetMs - queue_.requestMs) / 1000;
    const auto untilAsked =
        std::chrono::microseconds(queued > asksAt ? (queued - asksAt) * 1000000 / kMixRate : 0);
    return Clock::now() + untilAsked + kLateAfterRequest;
  }

  // The stream (re)starts: the next write goes when the server asks, and the clock is updated
  // often again.
  void followStart() noexcept {
    quietUntil_ = {};
    timingDue_ = {};
    timingInterval_ = kFirstTimingInterval;
  }

  void closeStream() noexcept {
    startAtOnce_ = false;
    takenBackBytes_ = 0;
    refillBytes_ = 0;
    followStart();
    if (!stream_) return;
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  void shutDown() noexcept {
    if (!loop_) return;
    closeStream();
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_mainloop_free(loop_);
    loop_ = nullptr;
  }

  // All of it is used by the mixer's thread only (and by the thread that opens and closes the
  // output, before and after).
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;      // none while resting
  std::function<void()> onFailure_;  // while resting
  bool startAtOnce_ = false;         // after a drop, until the next write
  size_t takenBackBytes_ = 0;        // the next write goes back this far
  size_t refillBytes_ = 0;           // what was taken back and is not written again yet
  Clock::time_point quietUntil_{};   // no request is due before then
  Clock::time_point timingDue_{};    // the next update of the stream's clock
  std::chrono::milliseconds timingInterval_ = kFirstTimingInterval;  // the one after
  bool loopFailed_ = false;
  bool replaces_ = true;  // the server plays what is taken back from its queue as it should
  QueueSize queue_ = kReplacingQueue;
  Wakeup* waitingOn_ = nullptr;  // the signal serve() is waiting on, for the poll
};

}  // namespace

std::unique_ptr<Output> openPulseOutput(const OutputOptions&) {
  return std::make_unique<PulseOutput>();
}

}  // namespace lirovanto::sound
