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
#include "replay_decoder.h"
#include "../base/wakeup.h"

namespace lirovanto::sound {

// The output's progress: the mixer thread publishes, after each write, the frames written and
// heard so far; between writes the heard count is carried on by the clock, so positions move
// smoothly and an end is seen at once however rarely the mixer wakes up.
class PlaybackClock {
 public:
  // `framesPerSecond`: how fast the output consumes frames (0: unpaced, nothing to carry on).
  void publish(uint64_t written, uint64_t heard, double framesPerSecond);
  uint64_t heardNow() const;
  // Frames written and not heard yet: what the output reported holding at the last write, less
  // what it has played since.
  uint64_t aheadNow() const;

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
  void setPaused(bool paused);  // a pause fades out, a resume fades in (kRampFrames)
  float volume() const;
  void setVolume(float volume);  // clamped to [0, 1]; the caller refuses NaN; glides there
  void setGain(float gain);      // the sound's levelling factor, applied beside the volume
  uint32_t positionMs() const;   // what has been heard, 0 to the length
  // At or past the length ends the channel; while it sounds, it fades out, jumps, fades in.
  void setPositionMs(uint32_t ms);
  // Ends it for good: the sound was released or the system closed. What still sounds fades
  // out first.
  void stop();
  bool stopped() const;
  // Stopped, and its fade-out is over: the mixer lets go of it.
  bool retired() const;
  // The mixer has to pull from it (it plays, or a fade-out is under way); mixer thread only.
  bool wantsAudio() const;
  // A pause or stop asked that what the output still holds be dropped, so that the sound ends
  // where the position stops; answers once per request. Mixer thread only.
  bool takeCutRequest();
  // A change of volume or a seek asked to be heard before what the output holds has played:
  // the mixer takes back what it can and mixes it again. Answers once per request; mixer
  // thread only.
  bool takeRemixRequest();
  // There is no output to fade out on: a paused or stopped channel falls silent at once (and
  // a resume fades in). Mixer thread only.
  void dropFade();

  Handle handle() const noexcept { return handle_.load(); }
  void setHandle(Handle handle) noexcept { handle_.store(handle); }

  // --- Mixer thread only.
  // Adds this channel's next frames, times its volume, into `mix` (interleaved stereo);
  // `outputFrame` is where the block starts in the output. `scratch` holds `frames` frames.
  void mixInto(float* mix, float* scratch, size_t frames, uint64_t outputFrame);
  // Forgets timeline entries the listener has passed; notices the end of the audio.
  void noteHeard(uint64_t heardFrame);
  // The output lost (failed, or dropped on request) what it had been given from `heardFrame`
  // on: the channel plays again from the frame it had put there, at the gain it had there.
  // Positions stand meanwhile.
  void resumeFromHeard(uint64_t heardFrame);
  // The earliest output frame from which the channel can mix again exactly what it mixed: it
  // still has the frames it read since then, and its decoder has not jumped since.
  uint64_t remixableFrom() const;
  // The output took back what it was given from `outputFrame` on (at or after
  // remixableFrom()): the channel mixes from there again, with the frames it read there and
  // the gain it had there, and any change asked for meanwhile applies from there.
  void remixFrom(uint64_t outputFrame);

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

  // One stretch of a block: what the channel does next, decided under its lock.
  struct Step {
    enum Kind { kNothing, kFadeOut, kSeek, kPlay } kind = kNothing;
    float level = 0;
    float target = 0;
    size_t frames = 0;  // kFadeOut: frames the fade takes
    uint64_t serial = 0;
    uint64_t seekTarget = 0;
  };
  Step nextStepLocked();
  // Each mixes or prepares the next stretch of the block: the frames it covered, or nothing
  // when the channel has no more for this block.
  std::optional<size_t> mixStep(float* mix, float* scratch, size_t frames, uint64_t outputFrame);
  std::optional<size_t> fadeOut(float* mix, float* scratch, size_t frames, uint64_t outputFrame,
                                float level);
  std::optional<size_t> seekDecoder(const Step& step, uint64_t outputFrame);
  std::optional<size_t> play(float* mix, float* scratch, size_t frames, uint64_t outputFrame,
                             const Step& step);
  // Enters `got` frames just read (of `wanted`) into the timeline; fewer means the end.
  void recordPlayedLocked(size_t got, size_t wanted, uint64_t outputFrame);
  // Notes what a stretch of the block read and the gain it ramped with, for remixFrom.
  void noteMixed(uint64_t outputFrame, size_t read, float level, float target);
  // Drops the gain ramps noted for output frames from `outputFrame` on (given back or lost).
  void forgetLevelsFrom(uint64_t outputFrame);

  bool endedLocked(uint64_t heard) const;
  bool finishedLocked() const { return decoderFinished_ && !seekPending_; }
  bool fadingOutLocked() const;
  void seekLocked(uint64_t target);    // a seek asked for: fades out first while it sounds
  void rewindLocked(uint64_t target);  // the decoder goes back to `target`, the position stays
  uint64_t timelineFrameLocked(uint64_t outputFrame) const;
  uint64_t heardSoundFrameLocked(uint64_t heard) const;
  uint64_t lengthFrames() const;

  const uint32_t lengthMs_;
  const std::shared_ptr<const PlaybackClock> clock_;
  const std::shared_ptr<Wakeup> mixerWakeup_;
  std::atomic<Handle> handle_{0};

  ReplayDecoder decoder_;  // used by the mixer thread only
  // The channel this one is queued after, until that one has ended; mixer thread only (set
  // before the channel is handed to the mixer).
  std::shared_ptr<Channel> predecessor_;
  bool begun_ = false;  // mixer thread only: this channel has played after its predecessor

  // What remixFrom needs to know of the output frames mixed and not heard yet; mixer thread
  // only. A run of output frames the channel read its frames for:
  struct Run {
    uint64_t outputStart;
    uint64_t frames;
  };
  std::deque<Run> reads_;  // since the decoder last jumped
  // Where a stretch of the block began, and the gain ramp it mixed with:
  struct LevelMark {
    uint64_t outputFrame;
    float level;
    float target;
  };
  std::deque<LevelMark> levels_;
  uint64_t jumpedAt_ = 0;  // output frame where the decoder last jumped (a seek)

  mutable std::mutex mutex_;  // guards every member below
  bool paused_;
  float volume_ = 1.0f;
  float gain_ = 1.0f;
  bool stopped_ = false;
  bool ended_ = false;
  bool stoppedEarly_ = false;  // stopped before its end was heard
  bool seekPending_ = false;
  bool seekFades_ = false;  // the pending seek fades out what sounds first
  uint64_t seekSerial_ = 0;
  uint64_t seekTarget_ = 0;
  uint64_t decodedFrame_ = 0;  // the sound's frame the decoder delivers next
  bool decoderFinished_ = false;
  uint64_t endOutputFrame_ = 0;  // output frame after the sound's last frame
  std::deque<Segment> timeline_;
  uint64_t floorFrame_ = 0;   // positions never go below this (seek target, resume point)
  uint64_t pausedFrame_ = 0;  // the position frozen by a pause
  // The gain applied last (volume times levelling times fades), written by the mixer thread.
  // A channel starts at its gain without a ramp (sounded_ false until then).
  float level_ = 0;
  bool sounded_ = false;
  uint64_t soundUntil_ = 0;  // output frame after the last one this channel put sound in
  bool cutRequested_ = false;
  bool remixRequested_ = false;
};

}  // namespace lirovanto::sound
