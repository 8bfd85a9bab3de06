// channel.cpp: control state, timeline and the mixer's pull of one channel, with the fades
// that smooth its changes.
#include "channel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "../output/output.h"
#include "ramp.h"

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

uint64_t PlaybackClock::aheadNow() const {
  const uint64_t heard = heardNow();
  std::lock_guard lock(mutex_);
  return written_ > heard ? written_ - heard : 0;
}

Channel::Channel(std::unique_ptr<Decoder> decoder, uint32_t lengthMs, bool paused,
                 std::shared_ptr<const PlaybackClock> clock, std::shared_ptr<Wakeup> mixerWakeup,
                 std::shared_ptr<Channel> predecessor)
    : lengthMs_(lengthMs),
      clock_(std::move(clock)),
      mixerWakeup_(std::move(mixerWakeup)),
      decoder_(std::move(decoder), kMostTakenBackFrames),
      predecessor_(std::move(predecessor)),
      paused_(paused) {}

Channel::~Channel() = default;

uint64_t Channel::lengthFrames() const { return msToFrames(lengthMs_); }

bool Channel::endedLocked(uint64_t heard) const {
  return ended_ || stopped_ || (decoderFinished_ && !seekPending_ && heard >= endOutputFrame_);
}

bool Channel::fadingOutLocked() const { return level_ > 0 && !ended_ && !finishedLocked(); }

uint64_t Channel::heardSoundFrameLocked(uint64_t heard) const {
  return paused_ ? pausedFrame_ : timelineFrameLocked(heard);
}

uint64_t Channel::timelineFrameLocked(uint64_t outputFrame) const {
  uint64_t frame = floorFrame_;
  for (const Segment& segment : timeline_) {
    if (outputFrame < segment.outputStart) break;
    frame = segment.soundStart + std::min(outputFrame - segment.outputStart, segment.frames);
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
      cutRequested_ = cutRequested_ || level_ > 0;
    } else {
      floorFrame_ = std::max(floorFrame_, pausedFrame_);
    }
    paused_ = paused;
  }
  mixerWakeup_->raise();  // to fade out, or to play again
}

float Channel::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void Channel::setVolume(float volume) {
  {
    std::lock_guard lock(mutex_);
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    if (clamped == volume_) return;
    volume_ = clamped;
    // While it sounds, the new level is to be heard now, not after the output's queue.
    if (!sounded_ || paused_ || stopped_) return;
    remixRequested_ = true;
  }
  mixerWakeup_->raise();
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
  const bool fades = sounded_ && level_ > 0;
  rewindLocked(target);
  seekFades_ = fades;
  pausedFrame_ = target;
  remixRequested_ = remixRequested_ || fades;  // the jump is to be heard now
}

void Channel::rewindLocked(uint64_t target) {
  seekPending_ = true;
  seekFades_ = false;
  ++seekSerial_;
  seekTarget_ = target;
  decoderFinished_ = false;
  timeline_.clear();
  floorFrame_ = target;
}

void Channel::resumeFromHeard(uint64_t heardFrame) {
  std::lock_guard lock(mutex_);
  if (ended_ || (finishedLocked() && heardFrame >= endOutputFrame_)) return;
  if (soundUntil_ <= heardFrame) return;  // all it gave the output is heard: nothing to redo
  // The decoder jumps back to there: what was read since cannot be read again.
  reads_.clear();
  jumpedAt_ = heardFrame;
  forgetLevelsFrom(heardFrame);
  rewindLocked(timelineFrameLocked(heardFrame));
  // It sounded at full gain there, even when a fade-out made since is lost with the rest.
  level_ = volume_ * gain_;
  soundUntil_ = heardFrame;
}

void Channel::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      stoppedEarly_ = !endedLocked(clock_->heardNow());
      // Only what still sounds is cut: a track heard to its end leaves the output alone (the
      // one queued after it plays there).
      cutRequested_ = cutRequested_ || (stoppedEarly_ && level_ > 0);
    }
    stopped_ = true;
  }
  mixerWakeup_->raise();  // to fade out; a channel queued after this one ends with it
}

bool Channel::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool Channel::retired() const {
  std::lock_guard lock(mutex_);
  return stopped_ && !cutRequested_ && !fadingOutLocked();
}

void Channel::dropFade() {
  std::lock_guard lock(mutex_);
  if (paused_ || stopped_) level_ = 0;
}

bool Channel::takeCutRequest() {
  std::lock_guard lock(mutex_);
  return std::exchange(cutRequested_, false);
}

bool Channel::takeRemixRequest() {
  std::lock_guard lock(mutex_);
  return std::exchange(remixRequested_, false);
}

bool Channel::wantsAudio() const {
  {
    std::lock_guard lock(mutex_);
    if (ended_ || finishedLocked()) return false;
    if (paused_ || stopped_) return fadingOutLocked();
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
      rewindLocked(0);
      sounded_ = false;
      level_ = 0;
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
  size_t done = 0;
  while (done < frames) {
    const std::optional<size_t> made =
        mixStep(mix + done * kMixChannels, scratch, frames - done, outputFrame + done);
    if (!made) return;
    done += *made;
  }
}

Channel::Step Channel::nextStepLocked() {
  if (ended_ || finishedLocked()) return {};
  const bool silencing = paused_ || stopped_ || (seekPending_ && seekFades_);
  if (silencing && level_ > 0) {
    return Step{.kind = Step::kFadeOut, .level = level_, .frames = framesToSilence(level_)};
  }
  if (paused_ || stopped_) return {};
  if (seekPending_) {
    return Step{.kind = Step::kSeek, .serial = seekSerial_, .seekTarget = seekTarget_};
  }
  const float target = volume_ * gain_;
  if (!sounded_) {  // a start (or a queued track's first frame) begins at its gain
    sounded_ = true;
    level_ = target;
  }
  return Step{.kind = Step::kPlay, .level = level_, .target = target};
}

std::optional<size_t> Channel::mixStep(float* mix, float* scratch, size_t frames,
                                       uint64_t outputFrame) {
  Step step;
  {
    std::lock_guard lock(mutex_);
    step = nextStepLocked();
  }
  switch (step.kind) {
    case Step::kNothing: return std::nullopt;
    case Step::kFadeOut:
      return fadeOut(mix, scratch, std::min(frames, step.frames), outputFrame, step.level);
    case Step::kSeek: return seekDecoder(step, outputFrame);
    case Step::kPlay: return play(mix, scratch, frames, outputFrame, step);
  }
  return std::nullopt;
}

// The frames after the ones heard last, fading to silence; they do not count as heard.
std::optional<size_t> Channel::fadeOut(float* mix, float* scratch, size_t frames,
                                       uint64_t outputFrame, float level) {
  const size_t got = decoder_.read(scratch, frames);
  const float reached = mixRamped(mix, scratch, got, level, 0.0f);
  noteMixed(outputFrame, got, level, 0.0f);
  std::lock_guard lock(mutex_);
  decodedFrame_ += got;
  level_ = got < frames ? 0.0f : reached;  // the sound ran out under the fade
  if (got > 0) soundUntil_ = outputFrame + got;
  return got;
}

std::optional<size_t> Channel::seekDecoder(const Step& step, uint64_t outputFrame) {
  const bool landed = decoder_.seek(step.seekTarget);
  reads_.clear();
  jumpedAt_ = outputFrame;
  std::lock_guard lock(mutex_);
  if (step.serial != seekSerial_) return std::nullopt;  // asked again: the next block seeks
  seekPending_ = false;
  decodedFrame_ = step.seekTarget;
  if (!landed) {
    decoderFinished_ = true;
    endOutputFrame_ = outputFrame;
    return std::nullopt;
  }
  return 0;
}

std::optional<size_t> Channel::play(float* mix, float* scratch, size_t frames, uint64_t outputFrame,
                                    const Step& step) {
  const size_t got = decoder_.read(scratch, frames);
  float target = step.target;
  {
    std::lock_guard lock(mutex_);
    if (seekPending_ && !seekFades_) return 0;  // the audio belongs to a position given up
    if (seekPending_) {
      target = 0;  // a seek came meanwhile: these frames fade out before it
    } else {
      recordPlayedLocked(got, frames, outputFrame);
    }
    if (got > 0) soundUntil_ = outputFrame + got;
  }
  const float reached = mixRamped(mix, scratch, got, step.level, target);
  noteMixed(outputFrame, got, step.level, target);
  std::lock_guard lock(mutex_);
  if (target == 0) {
    level_ = got < frames ? 0.0f : reached;
    return got;
  }
  level_ = reached;
  if (got < frames) return std::nullopt;
  return got;
}

void Channel::recordPlayedLocked(size_t got, size_t wanted, uint64_t outputFrame) {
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
  if (got < wanted) {
    decoderFinished_ = true;
    endOutputFrame_ = outputFrame + got;
  }
}

void Channel::noteMixed(uint64_t outputFrame, size_t read, float level, float target) {
  if (read > 0) {
    if (!reads_.empty() && reads_.back().outputStart + reads_.back().frames == outputFrame) {
      reads_.back().frames += read;
    } else {
      reads_.push_back(Run{outputFrame, read});
    }
  }
  const bool steady = level == target && !levels_.empty() && levels_.back().level == target &&
                      levels_.back().target == target;
  if (!steady) levels_.push_back(LevelMark{outputFrame, level, target});
}

void Channel::forgetLevelsFrom(uint64_t outputFrame) {
  while (!levels_.empty() && levels_.back().outputFrame >= outputFrame) levels_.pop_back();
}

uint64_t Channel::remixableFrom() const {
  size_t left = decoder_.rereadable();
  for (auto run = reads_.rbegin(); run != reads_.rend(); ++run) {
    if (run->frames > left) return std::max(jumpedAt_, run->outputStart + run->frames - left);
    left -= run->frames;
  }
  return jumpedAt_;
}

void Channel::remixFrom(uint64_t outputFrame) {
  size_t unread = 0;
  while (!reads_.empty()) {
    Run& last = reads_.back();
    const uint64_t end = last.outputStart + last.frames;
    if (end <= outputFrame) break;
    if (last.outputStart < outputFrame) {
      unread += end - outputFrame;
      last.frames = outputFrame - last.outputStart;
      break;
    }
    unread += last.frames;
    reads_.pop_back();
  }
  forgetLevelsFrom(outputFrame);
  if (unread == 0) return;  // nothing of it lies in what the output gave back
  decoder_.unread(unread);

  std::lock_guard lock(mutex_);
  decodedFrame_ -= std::min<uint64_t>(unread, decodedFrame_);
  while (!timeline_.empty() && timeline_.back().outputStart >= outputFrame) timeline_.pop_back();
  if (!timeline_.empty()) {
    Segment& last = timeline_.back();
    last.frames = std::min(last.frames, outputFrame - last.outputStart);
  }
  if (decoderFinished_ && endOutputFrame_ > outputFrame) decoderFinished_ = false;
  soundUntil_ = std::min(soundUntil_, outputFrame);
  if (levels_.empty()) {  // it first sounded after that: it starts again as it started
    sounded_ = false;
    level_ = 0;
    begun_ = false;  // a queued channel starts again after its predecessor, from its kept frames
  } else {
    const LevelMark& mark = levels_.back();
    level_ = rampedLevel(mark.level, mark.target, outputFrame - mark.outputFrame);
  }
}

void Channel::noteHeard(uint64_t heardFrame) {
  while (!reads_.empty() && reads_.front().outputStart + reads_.front().frames <= heardFrame) {
    reads_.pop_front();
  }
  while (levels_.size() > 1 && levels_[1].outputFrame <= heardFrame) levels_.pop_front();
  std::lock_guard lock(mutex_);
  while (timeline_.size() > 1 && heardFrame >= timeline_[1].outputStart) timeline_.pop_front();
  if (!ended_ && decoderFinished_ && !seekPending_ && heardFrame >= endOutputFrame_) {
    ended_ = true;
  }
}

}  // namespace lirovanto::sound
