// channel.h: one playing sound: its control state (pause, volume, seek requests) set from any
// thread, its decoder driven by the mixer thread, and the timeline that maps what the output
// has played back to positions in the sound.
// The order its locks may be taken in: sound/LOCKING.md.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "../decode/decoder.h"
#include "handle_table.h"
#include "wakeup.h"

namespace lirovanto::sound {

// The output's progress: the mixer thread publishes, after each write, the frames written and
// heard so far; between writes the heard count is carried on by the clock, so positions move
// smoothly and an end is seen at once however rarely the mixer wakes up.
class PlaybackClock {
 public:
  // `framesPerSecond`: how fast the output consumes frames (0: unpaced, nothing to carry on).
  void publish(uint64_t written, uint64_t heard, double framesPerSecond);
  uint64_t heardNow() const;

 private:
  mutable std::mutex mutex_;  // guards every member below
  uint64_t written_ = 0;
  uint64_t heard_ = 0;
  double framesPerSecond_ = 0;
  std::chrono::steady_clock::time_point stamp_{};
  mutable uint64_t lastAnswer_ = 0;  // answers never go backwards
};

class Channel {
 public:
  // `mixerWakeup` is raised whenever the channel may have something to play again. With a
  // `predecessor`, the channel is queued after it: its first frame follows the predecessor's
  // last one in the same output block, and it ends unheard when the predecessor is stopped
  // before its end.
  Channel(std::unique_ptr<Decoder> decoder, uint32_t lengthMs, bool paused,
          std::shared_ptr<const PlaybackClock> clock, std::shared_ptr<Wakeup> mixerWakeup,
          std::shared_ptr<Channel> predecessor = nullptr);
  ~Channel();

  // --- Control, from any thread; each call holds mutex_ only briefly.
  bool isPlaying() const;  // true from the start until the end has been heard, paused or not
  bool paused() const;
  void setPaused(bool paused);
  float volume() const;
  void setVolume(float volume);     // clamped to [0, 1]; the caller refuses NaN
  void setGain(float gain);         // the sound's levelling factor, applied beside the volume
  uint32_t positionMs() const;      // what has been heard, 0 to the length
  void setPositionMs(uint32_t ms);  // at or past the length ends the channel
  void stop();                      // ends it for good: the sound was released or the system closed
  bool stopped() const;
  bool wantsAudio() const;  // the mixer has to pull from it (neither paused nor ended); mixer
                            // thread only

  Handle handle() const noexcept { return handle_.load(); }
  void setHandle(Handle handle) noexcept { handle_.store(handle); }

  // --- Mixer thread only.
  // Adds this channel's next frames, times its volume, into `mix` (interleaved stereo);
  // `outputFrame` is where the block starts in the output. `scratch` holds `frames` frames.
  void mixInto(float* mix, float* scratch, size_t frames, uint64_t outputFrame);
  // Forgets timeline entries the listener has passed; notices the end of the audio.
  void noteHeard(uint64_t heardFrame);
  // The output failed and lost what it had not played: goes on later from the frame heard at
  // `heardFrame`, where the position stands meanwhile.
  void resumeFromHeard(uint64_t heardFrame);

 private:
  struct Segment {
    uint64_t outputStart;  // output frame where this run of the channel's frames begins
    uint64_t soundStart;   // the sound's frame played there
    uint64_t frames;
  };

  // What a queued channel needs to know of the one it follows, read in one step.
  struct FollowState {
    bool stopped;       // given up: released, or the system closed
    bool stoppedEarly;  // given up before its end was heard
    bool ended;         // stopped, or its end has been heard
    bool finished;      // its last frame has been mixed, at endOutputFrame
    bool paused;
    uint64_t endOutputFrame;  // valid when finished
  };
  FollowState followState() const;
  // Mixer thread, for a queued channel: the frames of the block at `outputFrame` that still
  // belong to the predecessor, or nothing when this channel does not play in this block.
  std::optional<size_t> leadAfterPredecessor(uint64_t outputFrame, size_t frames);
  void mixOwn(float* mix, float* scratch, size_t frames, uint64_t outputFrame);
  bool endedLocked(uint64_t heard) const;
  void seekLocked(uint64_t target);
  uint64_t heardSoundFrameLocked(uint64_t heard) const;
  uint64_t lengthFrames() const;

  const uint32_t lengthMs_;
  const std::shared_ptr<const PlaybackClock> clock_;
  const std::shared_ptr<Wakeup> mixerWakeup_;
  std::atomic<Handle> handle_{0};

  std::unique_ptr<Decoder> decoder_;  // used by the mixer thread only
  // The channel this one is queued after, until that one has ended; mixer thread only (set
  // before the channel is handed to the mixer).
  std::shared_ptr<Channel> predecessor_;
  bool begun_ = false;  // mixer thread only: this channel has played after its predecessor

  mutable std::mutex mutex_;  // guards every member below
  bool paused_;
  float volume_ = 1.0f;
  float gain_ = 1.0f;
  bool stopped_ = false;
  bool ended_ = false;
  bool stoppedEarly_ = false;  // stopped before its end was heard
  bool seekPending_ = false;
  uint64_t seekSerial_ = 0;
  uint64_t seekTarget_ = 0;
  uint64_t decodedFrame_ = 0;  // the sound's frame the decoder delivers next
  bool decoderFinished_ = false;
  uint64_t endOutputFrame_ = 0;  // output frame after the sound's last frame
  std::deque<Segment> timeline_;
  uint64_t floorFrame_ = 0;   // positions never go below this (seek target, resume point)
  uint64_t pausedFrame_ = 0;  // the position frozen by a pause
};

}  // namespace lirovanto::sound
