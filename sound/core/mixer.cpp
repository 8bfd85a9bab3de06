// mixer.cpp: the mixer thread's loop. When no channel has anything to play, the mixer lets the
// output rest and sleeps until one has: an idle player makes no wake-ups. When the output fails
// (a sound server that went away), playback holds where the listener was: positions stand
// still and nothing is lost while the output is reopened every second (and at once when a
// channel is added); then the tracks go on from where they were heard.
#include "mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>

#include "../base/sound_error.h"

namespace lirovanto::sound {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMostFrames = kMixRate * 3 / 10;  // 300 ms: the most one pass mixes
constexpr auto kReopenInterval = 1s;

int16_t toSample(float value) {
  // 32768 makes 16-bit input come out bit for bit at volume 1. Adding and taking away
  // 1.5 * 2^23 rounds a float this small to the nearest integer (ties to even, like
  // nearbyint) in two instructions, where nearbyint is a library call per sample.
  constexpr float kRounder = 12582912.0f;
  const float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>((scaled + kRounder) - kRounder);
}

// Takes one kind of request from every channel (each answers once per request): whether any
// channel had one.
bool takeRequests(const std::vector<std::shared_ptr<Channel>>& channels, bool (Channel::*take)()) {
  bool any = false;
  for (const auto& channel : channels) any = std::invoke(take, *channel) || any;
  return any;
}

// Moves the channels that have retired from `channels` to the end of `retired`. The caller lets
// go of them once it has unlocked: the last reference closes a channel's decoder.
void takeRetired(std::vector<std::shared_ptr<Channel>>& channels,
                 std::vector<std::shared_ptr<Channel>>& retired) {
  // Nearly every pass finds none: the partition, which allocates, starts at the first one.
  const auto first =
      std::find_if(channels.begin(), channels.end(), [](const auto& c) { return c->retired(); });
  if (first == channels.end()) return;
  const auto gone =
      std::stable_partition(first, channels.end(), [](const auto& c) { return !c->retired(); });
  retired.insert(retired.end(), std::make_move_iterator(gone),
                 std::make_move_iterator(channels.end()));
  channels.erase(gone, channels.end());
}

bool anyWantsAudio(const std::vector<std::shared_ptr<Channel>>& channels) {
  return std::any_of(channels.begin(), channels.end(),
                     [](const auto& c) { return c->wantsAudio(); });
}

}  // namespace

Mixer::Mixer(std::unique_ptr<Output> output, OutputSettings settings, int maxChannels)
    : settings_(std::move(settings)),
      maxChannels_(static_cast<size_t>(maxChannels)),
      output_(std::move(output)),
      mix_(kMostFrames * kMixChannels),
      scratch_(kMostFrames * kMixChannels),
      pcm_(kMostFrames * kMixChannels) {
  thread_ = std::thread([this] { run(); });
}

Mixer::~Mixer() {
  std::vector<std::shared_ptr<Channel>> channels;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    channels.swap(channels_);
  }
  wakeup_->raise();
  thread_.join();
  for (auto& channel : channels) channel->stop();
}

FMOD_RESULT Mixer::add(std::shared_ptr<Channel> channel, std::shared_ptr<Channel>* evicted) {
  std::vector<std::shared_ptr<Channel>> retired;  // let go of after the lock
  std::lock_guard lock(mutex_);
  if (stopping_) return FMOD_ERR_UNINITIALIZED;
  // Released channels leave once faded out (until then they do not count); ended ones are
  // kept (their handles stay valid) until needed.
  takeRetired(channels_, retired);
  const auto live = std::count_if(channels_.begin(), channels_.end(),
                                  [](const auto& c) { return !c->stopped(); });
  if (static_cast<size_t>(live) >= maxChannels_) {
    auto ended = std::find_if(channels_.begin(), channels_.end(),
                              [](const auto& c) { return !c->stopped() && !c->isPlaying(); });
    if (ended == channels_.end()) return FMOD_ERR_CHANNEL_ALLOC;
    *evicted = std::move(*ended);
    channels_.erase(ended);
  }
  channels_.push_back(std::move(channel));
  retryNow_ = true;  // something is to be heard: try a missing output again now
  wakeup_->raise();
  return FMOD_OK;
}

void Mixer::run() noexcept {
  std::vector<std::shared_ptr<Channel>> channels;
  for (;;) {
    passes_.fetch_add(1, std::memory_order_relaxed);
    wakeup_->clear();  // a change from here on wakes a rest below
    std::vector<std::shared_ptr<Channel>> retired;
    std::vector<std::shared_ptr<Channel>> current;
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      takeRetired(channels_, retired);
      current = channels_;
    }
    // What this thread held last may be the last reference: it goes with no lock held.
    channels = std::move(current);
    retired.clear();
    const bool cut = takeRequests(channels, &Channel::takeCutRequest);
    const bool remix = takeRequests(channels, &Channel::takeRemixRequest);
    if (output_ && cut) {
      dropQueued(channels);
    } else if (output_ && remix) {
      replaceQueued(channels);
    }
    if (!output_) {
      waitForOutput(channels);
      continue;
    }
    if (!anyWantsAudio(channels)) {
      rest(channels);
      continue;
    }

    const std::optional<size_t> frames = output_->framesWanted(kMostFrames, *wakeup_);
    resting_ = false;
    if (frames == 0) continue;  // woken for something else (a pause to drop): look again
    if (frames) mixBlock(channels, *frames);
    if (!frames || !output_->write(pcm_.data(), *frames)) {
      holdAfterLoss(channels);
      continue;
    }
    writtenFrames_ += *frames;
    const uint64_t latency = output_->latencyFrames();
    const uint64_t heard = writtenFrames_ > latency ? writtenFrames_ - latency : 0;
    heardFrames_ = std::max(heardFrames_, heard);
    clock_->publish(writtenFrames_, heardFrames_, output_->framesPerSecond());
    for (auto& channel : channels) channel->noteHeard(heardFrames_);
  }
}

void Mixer::rest(std::vector<std::shared_ptr<Channel>>& channels) {
  if (!resting_) {
    const double framesPerSecond = output_->framesPerSecond();
    const uint64_t left = framesPerSecond > 0 ? output_->latencyFrames() : 0;
    if (left > 0) {
      const auto playedOut =
          std::chrono::duration<double>(static_cast<double>(left) / framesPerSecond);
      const auto deadline =
          std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(playedOut);
      if (wakeup_->waitUntil(deadline)) return;  // something changed: look again
    }
    heardFrames_ = writtenFrames_;
    clock_->publish(writtenFrames_, heardFrames_, framesPerSecond);
    for (auto& channel : channels) channel->noteHeard(heardFrames_);
    output_->rest([wakeup = wakeup_] { wakeup->raise(); });
    resting_ = true;
  }
  if (!output_->healthy()) {  // failed while resting
    holdAfterLoss(channels);
    return;
  }
  output_->sleep(*wakeup_);
}

void Mixer::holdAfterLoss(std::vector<std::shared_ptr<Channel>>& channels) {
  output_.reset();
  outputOpen_ = false;
  resting_ = false;
  reopenAt_ = std::chrono::steady_clock::now() + kReopenInterval;
  // What the listener heard up to now; the rest of what was written is lost with the output.
  const uint64_t heard = std::clamp(clock_->heardNow(), heardFrames_, writtenFrames_);
  for (auto& channel : channels) channel->resumeFromHeard(heard);
  writtenFrames_ = heard;
  heardFrames_ = heard;
  clock_->publish(heard, heard, 0);  // positions stand still
}

void Mixer::waitForOutput(std::vector<std::shared_ptr<Channel>>& channels) {
  for (auto& channel : channels) {
    channel->noteHeard(heardFrames_);
    channel->dropFade();
  }
  if (!anyWantsAudio(channels)) {
    wakeup_->wait();
    reopenAt_ = {};  // when something is to be played now, try at once
    return;
  }
  bool retryNow = false;
  {
    std::lock_guard lock(mutex_);
    std::swap(retryNow, retryNow_);
  }
  if (!retryNow && std::chrono::steady_clock::now() < reopenAt_) {
    wakeup_->waitUntil(reopenAt_);
    return;
  }
  try {
    output_ = openOutput(settings_);
  } catch (...) {
    output_.reset();
  }
  outputOpen_ = output_ != nullptr;
  if (!output_) reopenAt_ = std::chrono::steady_clock::now() + kReopenInterval;
}

void Mixer::mixBlock(std::vector<std::shared_ptr<Channel>>& channels, size_t frames) {
  const size_t samples = frames * kMixChannels;
  std::fill_n(mix_.begin(), samples, 0.0f);
  for (auto& channel : channels) {
    channel->mixInto(mix_.data(), scratch_.data(), frames, writtenFrames_);
  }
  limiter_.apply(mix_.data(), frames);
  for (size_t i = 0; i < samples; ++i) pcm_[i] = toSample(mix_[i]);
}

void Mixer::replaceQueued(std::vector<std::shared_ptr<Channel>>& channels) {
  const uint64_t heard = std::min(clock_->heardNow(), writtenFrames_);
  uint64_t from = writtenFrames_ - std::min(output_->replaceable(), writtenFrames_ - heard);
  for (const auto& channel : channels) from = std::max(from, channel->remixableFrom());
  if (from >= writtenFrames_) return;  // nothing can be taken back: heard after the queue
  output_->takeBack(writtenFrames_ - from);
  for (auto& channel : channels) channel->remixFrom(from);
  writtenFrames_ = from;
  heardFrames_ = std::max(heardFrames_, heard);
  clock_->publish(writtenFrames_, heardFrames_, output_->framesPerSecond());
}

void Mixer::dropQueued(std::vector<std::shared_ptr<Channel>>& channels) {
  const uint64_t dropped = std::min(output_->drop(), writtenFrames_);
  if (dropped == 0) return;
  // Output frames are never numbered below what the clock has already called heard.
  const uint64_t heard = std::min(clock_->heardNow(), writtenFrames_);
  const uint64_t kept = std::max(writtenFrames_ - dropped, heard);
  for (auto& channel : channels) channel->resumeFromHeard(kept);
  writtenFrames_ = kept;
  heardFrames_ = std::max(heardFrames_, heard);
  clock_->publish(writtenFrames_, heardFrames_, output_->framesPerSecond());
}

}  // namespace lirovanto::sound
