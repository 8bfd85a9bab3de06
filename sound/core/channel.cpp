// channel.cpp: control state, timeline and the mixer's pull of one channel.
#include "channel.h"

#include <algorithm>
#include <cmath>

namespace lirovanto::sound {
namespace {

uint64_t msToFrames(uint64_t ms) { return ms * kMixRate / 1000; }
// Rounded, so that a position set in milliseconds reads back unchanged.
uint64_t framesToMs(uint64_t frames) { return (frames * 1000 + kMixRate / 2) / kMixRate; }

}  // namespace

void PlaybackClock::publish(uint64_t written, uint64_t heard, double framesPerSecond) {
  std::lock_guard lock(mutex_);
  written_ = written;
  heard_ = heard;
  framesPerSecond_ = framesPerSecond;
  stamp_ = std::chrono::steady_clock::now();
}

uint64_t PlaybackClock::heardNow() const {
  std::lock_guard lock(mutex_);
  uint64_t heard = heard_;
  if (framesPerSecond_ > 0) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stamp_).count();
    const auto carried = static_cast<uint64_t>(elapsed * framesPerSecond_);
    heard = std::min(written_, heard_ + carried);
  }
  lastAnswer_ = std::max(lastAnswer_, heard);
  return lastAnswer_;
}

Channel::Channel(std::unique_ptr<Decoder> decoder, uint32_t lengthMs, bool paused,
                 std::shared_ptr<const PlaybackClock> clock, std::shared_ptr<Wakeup> mixerWakeup,
                 std::shared_ptr<Channel> predecessor)
    : lengthMs_(lengthMs),
      clock_(std::move(clock)),
      mixerWakeup_(std::move(mixerWakeup)),
      decoder_(std::move(decoder)),
      predecessor_(std::move(predecessor)),
      paused_(paused) {}

Channel::~Channel() = default;

uint64_t Channel::lengthFrames() const { return msToFrames(lengthMs_); }

bool Channel::endedLocked(uint64_t heard) const {
  return ended_ || stopped_ || (decoderFinished_ && !seekPending_ && heard >= endOutputFrame_);
}

uint64_t Channel::heardSoundFrameLocked(uint64_t heard) const {
  if (paused_) return pausedFrame_;
  uint64_t frame = floorFrame_;
  for (const Segment& segment : timeline_) {
    if (heard < segment.outputStart) break;
    frame = segment.soundStart + std::min(heard - segment.outputStart, segment.frames);
  }
  return std::max(frame, floorFrame_);
}

bool Channel::isPlaying() const {
  std::lock_guard lock(mutex_);
  return !endedLocked(clock_->heardNow());
}

bool Channel::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void Channel::setPaused(bool paused) {
  {
    std::lock_guard lock(mutex_);
    if (paused == paused_) return;
    if (paused) {
      pausedFrame_ = heardSoundFrameLocked(clock_->heardNow());
    } else {
      floorFrame_ = std::max(floorFrame_, pausedFrame_);
    }
    paused_ = paused;
  }
  if (!paused) mixerWakeup_->raise();
}

float Channel::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void Channel::setVolume(float volume) {
  std::lock_guard lock(mutex_);
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void Channel::setGain(float gain) {
  std::lock_guard lock(mutex_);
  gain_ = gain;
}

uint32_t Channel::positionMs() const {
  std::lock_guard lock(mutex_);
  const uint64_t heard = clock_->heardNow();
  if (!stopped_ && endedLocked(heard)) return lengthMs_;
  const uint64_t ms = framesToMs(heardSoundFrameLocked(heard));
  const uint64_t limit = lengthMs_ > 0 ? lengthMs_ : UINT32_MAX;
  return static_cast<uint32_t>(std::min(ms, limit));
}

void Channel::setPositionMs(uint32_t ms) {
  {
    std::lock_guard lock(mutex_);
    if (endedLocked(clock_->heardNow())) return;  // an ended channel stays ended
    if (lengthMs_ > 0 && ms >= lengthMs_) {
      ended_ = true;  // as if it had played out
      return;
    }
    seekLocked(msToFrames(ms));
  }
  mixerWakeup_->raise();
}

void Channel::seekLocked(uint64_t target) {
  seekPending_ = true;
  ++seekSerial_;
  seekTarget_ = target;
  decoderFinished_ = false;
  timeline_.clear();
  floorFrame_ = target;
  pausedFrame_ = target;
}

void Channel::resumeFromHeard(uint64_t heardFrame) {
  std::lock_guard lock(mutex_);
  if (endedLocked(heardFrame)) return;
  seekLocked(heardSoundFrameLocked(heardFrame));
}

void Channel::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) stoppedEarly_ = !endedLocked(clock_->heardNow());
    stopped_ = true;
  }
  mixerWakeup_->raise();  // a channel queued after this one ends with it
}

bool Channel::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool Channel::wantsAudio() const {
  {
    std::lock_guard lock(mutex_);
    if (paused_ || ended_ || stopped_ || (decoderFinished_ && !seekPending_)) return false;
  }
  if (!predecessor_) return true;
  // Taken after letting go of this channel's lock: no thread holds two channels' locks.
  const FollowState before = predecessor_->followState();
  if (before.paused && !before.stopped) return false;  // its pause holds this channel too
  return before.ended || before.finished;
}

Channel::FollowState Channel::followState() const {
  std::lock_guard lock(mutex_);
  const bool finished = decoderFinished_ && !seekPending_;
  return FollowState{.stopped = stopped_,
                     .stoppedEarly = stoppedEarly_,
                     .ended = endedLocked(clock_->heardNow()),
                     .finished = finished,
                     .paused = paused_,
                     .endOutputFrame = endOutputFrame_};
}

std::optional<size_t> Channel::leadAfterPredecessor(uint64_t outputFrame, size_t frames) {
  const FollowState before = predecessor_->followState();
  if (before.stoppedEarly && !begun_) {  // given up before its end: nothing follows it
    predecessor_.reset();
    std::lock_guard lock(mutex_);
    ended_ = true;
    return std::nullopt;
  }
  if (before.paused && !before.stopped) return std::nullopt;  // its pause holds us too
  if (before.ended) {  // heard to its end (or cut short by a seek past it): on our own now
    predecessor_.reset();
    begun_ = true;
    return 0;
  }
  if (!before.finished) {
    if (begun_) {  // it plays again (a seek, or output lost): so do we, from our start
      begun_ = false;
      std::lock_guard lock(mutex_);
      seekLocked(0);
    }
    return std::nullopt;
  }
  begun_ = true;
  const uint64_t lead =
      before.endOutputFrame > outputFrame ? before.endOutputFrame - outputFrame : 0;
  return static_cast<size_t>(std::min<uint64_t>(lead, frames));
}

void Channel::mixInto(float* mix, float* scratch, size_t frames, uint64_t outputFrame) {
  size_t lead = 0;
  if (predecessor_) {
    const std::optional<size_t> found = leadAfterPredecessor(outputFrame, frames);
    if (!found) return;
    lead = *found;
  }
  if (lead < frames) {
    mixOwn(mix + lead * kMixChannels, scratch, frames - lead, outputFrame + lead);
  }
}

void Channel::mixOwn(float* mix, float* scratch, size_t frames, uint64_t outputFrame) {
  float volume = 0;
  bool seek = false;
  uint64_t serial = 0;
  uint64_t target = 0;
  {
    std::lock_guard lock(mutex_);
    if (paused_ || ended_ || stopped_ || (decoderFinished_ && !seekPending_)) return;
    volume = volume_ * gain_;
    seek = seekPending_;
    serial = seekSerial_;
    target = seekTarget_;
  }
  if (seek) {
    const bool landed = decoder_->seek(target);
    std::lock_guard lock(mutex_);
    if (serial != seekSerial_) return;  // asked again meanwhile: the next block seeks again
    seekPending_ = false;
    decodedFrame_ = target;
    if (!landed) {
      decoderFinished_ = true;
      endOutputFrame_ = outputFrame;
      return;
    }
  }

  const size_t got = decoder_->read(scratch, frames);
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || seekPending_) return;  // the audio belongs to a position given up
    if (got > 0) {
      Segment* last = timeline_.empty() ? nullptr : &timeline_.back();
      if (last && last->outputStart + last->frames == outputFrame &&
          last->soundStart + last->frames == decodedFrame_) {
        last->frames += got;
      } else {
        timeline_.push_back(Segment{outputFrame, decodedFrame_, got});
      }
      decodedFrame_ += got;
    }
    if (got < frames) {
      decoderFinished_ = true;
      endOutputFrame_ = outputFrame + got;
    }
  }
  for (size_t i = 0; i < got * kMixChannels; ++i) mix[i] += scratch[i] * volume;
}

void Channel::noteHeard(uint64_t heardFrame) {
  std::lock_guard lock(mutex_);
  while (timeline_.size() > 1 && heardFrame >= timeline_[1].outputStart) timeline_.pop_front();
  if (!ended_ && decoderFinished_ && !seekPending_ && heardFrame >= endOutputFrame_) {
    ended_ = true;
  }
}

}  // namespace lirovanto::sound
