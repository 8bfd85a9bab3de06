// mixer.h: the mixer thread. It pulls audio from the channels, applies their volumes, limits
// the sum to full scale, writes it to the output and publishes how far the listener has heard.
// A pause or a stop drops what the output holds; a volume change or a seek takes back what it
// can and mixes that again, so that either is heard at once however long the output's queue.
// While no channel has anything to play it sleeps, and so does the output.
// The order its locks may be taken in: sound/LOCKING.md.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../output/output.h"
#include "channel.h"
#include "fmoderrors.h"
#include "limiter.h"
#include "../base/wakeup.h"

namespace lirovanto::sound {

class Mixer {
 public:
  // Takes over an opened output; starts the thread.
  Mixer(std::unique_ptr<Output> output, OutputSettings settings, int maxChannels);
  ~Mixer();  // stops every channel and joins the thread
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  std::shared_ptr<const PlaybackClock> clock() const { return clock_; }
  // What a channel raises when it may have something to play again (resumed, sought).
  std::shared_ptr<Wakeup> wakeup() const { return wakeup_; }

  // Adds a channel. When every channel is taken, an ended one is given up for it and handed
  // back in *evicted; when all are still playing the result is FMOD_ERR_CHANNEL_ALLOC.
  FMOD_RESULT add(std::shared_ptr<Channel> channel, std::shared_ptr<Channel>* evicted);
  // False while no output plays (it failed and has not been reopened yet).
  bool outputOpen() const noexcept { return outputOpen_.load(); }
  // Passes through the mixer's loop so far; a resting mixer makes none (tests watch it).
  uint64_t passes() const noexcept { return passes_.load(std::memory_order_relaxed); }

 private:
  void run() noexcept;
  // Nothing to play: lets what was written be heard, then lets the output rest and sleeps
  // until a channel wants audio, the mixer stops or the output fails.
  void rest(std::vector<std::shared_ptr<Channel>>& channels);
  // A pause or stop asked to cut: the output drops what it holds, and every channel that had
  // sound in it plays again from the last frame that is still heard.
  void dropQueued(std::vector<std::shared_ptr<Channel>>& channels);
  // A change asked to be heard now: the output gives back what it can of what it holds, and
  // the channels mix it again from there.
  void replaceQueued(std::vector<std::shared_ptr<Channel>>& channels);
  // Mixes the next `frames` (as many as the output asked for) into pcm_.
  void mixBlock(std::vector<std::shared_ptr<Channel>>& channels, size_t frames);
  // The output failed: every channel goes back to what was heard, and positions stand still.
  void holdAfterLoss(std::vector<std::shared_ptr<Channel>>& channels);
  // Without an output: while something is to be played, tries to open one every second (and
  // at once when a channel is added, or when something is to be played again after nothing
  // was); else sleeps until there is.
  void waitForOutput(std::vector<std::shared_ptr<Channel>>& channels);

  const OutputSettings settings_;
  const size_t maxChannels_;
  const std::shared_ptr<PlaybackClock> clock_ = std::make_shared<PlaybackClock>();  // own lock

  const std::shared_ptr<Wakeup> wakeup_ = std::make_shared<Wakeup>();  // own lock
  std::atomic<uint64_t> passes_{0};

  std::mutex mutex_;  // guards channels_, stopping_ and retryNow_
  std::vector<std::shared_ptr<Channel>> channels_;
  bool stopping_ = false;
  bool retryNow_ = false;
  std::atomic<bool> outputOpen_{true};  // written by the mixer thread

  // Mixer thread only.
  std::unique_ptr<Output> output_;
  std::vector<float> mix_;
  std::vector<float> scratch_;
  std::vector<int16_t> pcm_;
  Limiter limiter_;
  uint64_t writtenFrames_ = 0;
  uint64_t heardFrames_ = 0;
  bool resting_ = false;  // the output rests and everything written has been heard
  std::chrono::steady_clock::time_point reopenAt_{};  // next try for a missing output

  std::thread thread_;
};

}  // namespace lirovanto::sound
