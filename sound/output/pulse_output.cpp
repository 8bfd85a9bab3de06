// pulse_output.cpp: plays through a PulseAudio (or PipeWire-Pulse) server with a threaded main
// loop. The mixer mixes a little ahead into a buffer of this output's; the main loop's thread
// passes it on when the server asks for data, and then wakes the mixer to fill the buffer
// again. So a request costs one wake-up of each thread, and the mixer does not touch the main
// loop's lock while the loop's thread answers the request; a write from the mixer's thread
// would wake the loop's thread a second time to send it. The mixer waits on its own wake-up
// signal, so that a pause ends the wait at once however much is mixed ahead, and with a
// timeout, so that a server that stops answering fails the output instead of hanging the mixer.
// While it rests the stream is closed (the connection stays), so that the server can suspend its
// sink and neither side has anything to do; the next write opens a stream again. A drop
// flushes the server's queue and lets the next write play at once, without waiting to fill
// the start threshold again.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "../base/mix_format.h"
#include "../base/sound_error.h"
#include "output.h"

namespace lirovanto::sound {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 3s;
// A server may hold off its first requests for a second or so while its sink settles (a null
// sink does); a server that died closes the connection and fails the stream at once, so the
// timeout only has to catch one that hangs.
constexpr auto kWriteTimeout = 5s;
constexpr auto kPollInterval = 2ms;  // while connecting
constexpr uint32_t kBytesPerFrame = kMixChannels * sizeof(int16_t);
constexpr uint32_t bytesForMs(uint32_t ms) { return kMixRate / 1000 * ms * kBytesPerFrame; }

// The server's queue and what is mixed ahead are what a volume change or a seek waits for
// before it is heard; a pause or a stop drops both.
constexpr uint32_t kTargetLatencyMs = 150;
constexpr uint32_t kRequestMs = 20;              // the smallest request, and the start threshold
constexpr size_t kAheadBytes = bytesForMs(100);  // mixed ahead at most
// The mixer is woken once half the buffer is free: when the server asks in small pieces (another
// stream on the sink wants a short latency), it mixes every other request, not every one.
constexpr size_t kRefillBytes = kAheadBytes / 2;

// Holds the threaded main loop's lock for one scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

class PulseOutput final : public Output {
 public:
  PulseOutput() {
    ahead_.reserve(kAheadBytes);
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: main loop");
    try {
      connect();
    } catch (...) {
      shutDown();
      throw;
    }
  }
  ~PulseOutput() override { shutDown(); }

  // Takes what framesWanted made room for without waiting: the mixer is paced there.
  bool write(const int16_t* frames, size_t count) noexcept override {
    if (!wakeUp()) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frames);
    bool owed = false;
    {
      std::lock_guard lock(bufferMutex_);
      if (broken_) return false;
      ahead_.insert(ahead_.end(), bytes, bytes + count * kBytesPerFrame);
      owed = owed_;
    }
    // What the server asked for and was not given yet (at the start, and after a drop or an
    // underrun) goes at once; in the steady state the request was met from the buffer.
    if (!owed) return true;
    LoopLock lock(loop_);
    return sendAheadLocked();
  }

  std::optional<size_t> framesWanted(size_t most, Wakeup& wakeup) noexcept override {
    if (!wakeUp()) return std::nullopt;
    const std::optional<size_t> room = waitForRoom(wakeup);
    if (!room) return std::nullopt;
    return std::min(*room / kBytesPerFrame, most);
  }

  // What the server held when it last asked for data, less what it has played since, and what
  // is mixed ahead: the loop's lock is not needed, so the mixer does not wait for the loop's
  // thread, which still holds it for a moment after waking the mixer.
  uint64_t latencyFrames() noexcept override {
    if (!streamOpen_) return 0;
    std::lock_guard buffer(bufferMutex_);
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - latencySeen_)
                           .count();
    const uint64_t server =
        serverLatency_ > static_cast<pa_usec_t>(since) ? serverLatency_ - since : 0;
    return server * kMixRate / 1000000 + ahead_.size() / kBytesPerFrame;
  }

  uint64_t drop() noexcept override {
    int64_t before = 0;
    uint64_t aheadFrames = 0;
    {
      LoopLock lock(loop_);
      if (!stream_) return 0;
      {
        std::lock_guard buffer(bufferMutex_);
        aheadFrames = ahead_.size() / kBytesPerFrame;
        ahead_.clear();
        owed_ = true;  // the server asks for what it threw away: the next write sends at once
      }
      before = writeIndexLocked();
      if (before < 0) return aheadFrames;
    }
    if (!finish([this] { return pa_stream_flush(stream_, nullptr, nullptr); }) ||
        !finish([this] { return pa_stream_update_timing_info(stream_, nullptr, nullptr); })) {
      return aheadFrames;
    }
    LoopLock lock(loop_);
    // The server moved the write index back to what it has played.
    const int64_t after = writeIndexLocked();
    startAtOnce_ = true;
    {
      std::lock_guard buffer(bufferMutex_);
      noteLatencyLocked();
    }
    return aheadFrames + (after >= 0 && after <= before
                              ? static_cast<uint64_t>(before - after) / kBytesPerFrame
                              : 0);
  }

  void rest(std::function<void()> onFailure) noexcept override {
    LoopLock lock(loop_);
    onFailure_ = std::move(onFailure);
    closeStreamLocked();
  }

  bool healthy() noexcept override {
    LoopLock lock(loop_);
    return pa_context_get_state(context_) == PA_CONTEXT_READY &&
           (!stream_ || pa_stream_get_state(stream_) == PA_STREAM_READY);
  }

 private:
  // Opens the stream again after a rest; false when that fails.
  bool wakeUp() noexcept {
    if (streamOpen_) return true;
    {
      LoopLock lock(loop_);
      onFailure_ = nullptr;
      if (stream_) return true;
    }
    try {
      openStream();
      return true;
    } catch (...) {
      return false;
    }
  }

  // Waits until half the buffer is free or the server asked for more than it held, and
  // returns how many bytes there is room for; 0 when `wakeup` was raised for something else
  // first. Nothing when the stream failed, or the server did not ask for data for
  // kWriteTimeout.
  std::optional<size_t> waitForRoom(Wakeup& wakeup) noexcept {
    {
      std::lock_guard lock(bufferMutex_);
      writer_ = &wakeup;
      if (broken_) return std::nullopt;
      if (writerDueLocked()) return roomLocked();
    }
    if (!wakeup.waitUntil(std::chrono::steady_clock::now() + kWriteTimeout)) return std::nullopt;
    std::lock_guard lock(bufferMutex_);
    if (broken_) return std::nullopt;
    return writerDueLocked() ? roomLocked() : 0;
  }

  // Whole frames' worth of bytes that ahead_ has room for; with bufferMutex_ held.
  size_t roomLocked() const noexcept {
    return (kAheadBytes - ahead_.size()) / kBytesPerFrame * kBytesPerFrame;
  }
  // Whether the mixer has something to do: half the buffer is free, the server is owed data
  // there is room for, or the stream broke; with bufferMutex_ held.
  bool writerDueLocked() const noexcept {
    const size_t room = roomLocked();
    return broken_ || room >= kRefillBytes || (owed_ && room > 0);
  }

  // Passes on as much of the buffer as the server asks for, with the main loop's lock held;
  // false when the stream refused it.
  bool sendAheadLocked() noexcept {
    const size_t writable = pa_stream_writable_size(stream_);
    if (writable == static_cast<size_t>(-1)) return false;
    std::lock_guard buffer(bufferMutex_);
    const size_t chunk = std::min(writable, ahead_.size()) / kBytesPerFrame * kBytesPerFrame;
    owed_ = writable > chunk;
    if (chunk == 0) return true;
    if (pa_stream_write(stream_, ahead_.data(), chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      return false;
    }
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(chunk));
    noteLatencyLocked();
    // After a drop the stream starts with the first write, not at its start threshold.
    if (std::exchange(startAtOnce_, false)) {
      finishLater(pa_stream_trigger(stream_, nullptr, nullptr));
    }
    return true;
  }

  // Called on the main loop's thread: the server asked for data, or the stream broke.
  void wakeWriter(bool broken) noexcept {
    std::lock_guard lock(bufferMutex_);
    broken_ = broken_ || broken;
    if (writer_ && writerDueLocked()) writer_->raise();
  }

  // Notes the server's latency as of now, with the loop's lock and bufferMutex_ held.
  void noteLatencyLocked() noexcept {
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &usec, &negative) < 0 || negative) usec = 0;
    serverLatency_ = usec;
    latencySeen_ = std::chrono::steady_clock::now();
  }

  // The server asks for data: it gets what is mixed ahead (a failed write shows in the stream's
  // state), and the mixer is woken to mix the next part.
  static void onWritable(pa_stream*, size_t, void* self) noexcept {
    auto* output = static_cast<PulseOutput*>(self);
    output->sendAheadLocked();
    output->wakeWriter(false);
  }
  static void onStreamState(pa_stream* stream, void* self) noexcept {
    static_cast<PulseOutput*>(self)->wakeWriter(!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)));
  }
  static void onContextState(pa_context* context, void* self) noexcept {
    auto* output = static_cast<PulseOutput*>(self);
    const bool failed = !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    output->wakeWriter(failed);
    if (output->onFailure_ && failed) {
      std::exchange(output->onFailure_, nullptr)();  // failed while resting
    }
  }

  // Bytes written to the stream so far, as the client library counts them; -1 if unknown.
  int64_t writeIndexLocked() const noexcept {
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    return info && !info->write_index_corrupt ? info->write_index : -1;
  }

  // Starts an operation on the stream and waits until the server has done it; false when it
  // fails, or the server does not answer in time.
  template <typename Start>
  bool finish(Start start) noexcept {
    pa_operation* operation = nullptr;
    {
      LoopLock lock(loop_);
      if (!stream_) return false;
      operation = start();
    }
    if (!operation) return false;
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    pa_operation_state_t state = PA_OPERATION_RUNNING;
    for (;;) {
      {
        LoopLock lock(loop_);
        state = pa_operation_get_state(operation);
        if (state != PA_OPERATION_RUNNING) {
          pa_operation_unref(operation);
          break;
        }
      }
      if (std::chrono::steady_clock::now() > deadline) {
        LoopLock lock(loop_);
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return false;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    return state == PA_OPERATION_DONE;
  }
  static void finishLater(pa_operation* operation) noexcept {
    if (operation) pa_operation_unref(operation);
  }

  template <typename Ready>
  void waitFor(Ready ready, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    for (;;) {
      int state = 0;
      {
        LoopLock lock(loop_);
        state = ready();
      }
      if (state > 0) return;
      if (state < 0 || std::chrono::steady_clock::now() > deadline) {
        throw SoundError(FMOD_ERR_OUTPUT_INIT, what);
      }
      std::this_thread::sleep_for(kPollInterval);
    }
  }

  void connect() {
    {
      LoopLock lock(loop_);  // taken before the loop runs: harmless, keeps the pattern uniform
      context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Lirovanto");
      if (!context_) throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: context");
      pa_context_set_state_callback(context_, onContextState, this);
      if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: no server");
      }
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
      throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: loop thread");
    }
    waitFor(
        [this] {
          const pa_context_state_t state = pa_context_get_state(context_);
          if (state == PA_CONTEXT_READY) return 1;
          return PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
        },
        "pulse: connection");
    openStream();
  }

  void openStream() {
    {
      LoopLock lock(loop_);
      const pa_sample_spec spec{PA_SAMPLE_S16LE, kMixRate, kMixChannels};
      stream_ = pa_stream_new(context_, "Lirovanto playback", &spec, nullptr);
      if (!stream_) throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: stream");
      streamOpen_ = true;
      {
        std::lock_guard buffer(bufferMutex_);
        broken_ = false;
        owed_ = true;
        serverLatency_ = 0;
      }
      pa_stream_set_write_callback(stream_, onWritable, this);
      pa_stream_set_state_callback(stream_, onStreamState, this);
      pa_buffer_attr attributes{};
      attributes.maxlength = static_cast<uint32_t>(-1);
      attributes.tlength = bytesForMs(kTargetLatencyMs);
      // A small start threshold: after an underrun playback resumes at once.
      attributes.prebuf = bytesForMs(kRequestMs);
      attributes.minreq = bytesForMs(kRequestMs);
      attributes.fragsize = static_cast<uint32_t>(-1);
      const auto flags = static_cast<pa_stream_flags_t>(
          PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
      if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        throw SoundError(FMOD_ERR_OUTPUT_INIT, "pulse: playback");
      }
    }
    waitFor(
        [this] {
          const pa_stream_state_t state = pa_stream_get_state(stream_);
          if (state == PA_STREAM_READY) return 1;
          return PA_STREAM_IS_GOOD(state) ? 0 : -1;
        },
        "pulse: stream");
  }

  void closeStreamLocked() noexcept {
    {
      std::lock_guard buffer(bufferMutex_);
      ahead_.clear();
    }
    streamOpen_ = false;
    if (!stream_) return;
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  void shutDown() noexcept {
    if (!loop_) return;
    {
      LoopLock lock(loop_);
      closeStreamLocked();
      if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
      }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;    // guarded by the main loop's lock
  pa_stream* stream_ = nullptr;      // guarded by the main loop's lock; none while resting
  std::function<void()> onFailure_;  // while resting; guarded by the main loop's lock
  bool startAtOnce_ = false;  // after a drop, until the next write; guarded by the loop's lock
  bool streamOpen_ = false;   // stream_ is not null; the mixer's thread (and the destructor) only

  // Guards the members below; taken inside the loop's lock, never around it.
  std::mutex bufferMutex_;
  Wakeup* writer_ = nullptr;     // the mixer's, raised for room in ahead_ or a broken stream
  std::vector<uint8_t> ahead_;   // mixed and not yet asked for by the server
  bool owed_ = true;             // the server asked for more than ahead_ held when it asked
  bool broken_ = false;          // the stream or the connection failed
  pa_usec_t serverLatency_ = 0;  // the server's latency as last looked at, and when
  std::chrono::steady_clock::time_point latencySeen_{};
};

}  // namespace

std::unique_ptr<Output> openPulseOutput(const OutputOptions&) {
  return std::make_unique<PulseOutput>();
}

}  // namespace lirovanto::sound
