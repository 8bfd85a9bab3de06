// mixer.h: the mixer thread. It pulls audio from the channels, applies their volumes, writes
// the sum to the output and publishes how far the listener has heard.
// The order its locks may be taken in: sound/LOCKING.md.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../output/output.h"
#include "channel.h"
#include "fmoderrors.h"

namespace lirovanto::sound {

class Mixer {
 public:
  // Takes over an opened output; starts the thread.
  Mixer(std::unique_ptr<Output> output, OutputSettings settings, int maxChannels);
  ~Mixer();  // stops every channel and joins the thread
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  std::shared_ptr<const PlaybackClock> clock() const { return clock_; }

  // Adds a channel. When every channel is taken, an ended one is given up for it and handed
  // back in *evicted; when all are still playing the result is FMOD_ERR_CHANNEL_ALLOC.
  FMOD_RESULT add(std::shared_ptr<Channel> channel, std::shared_ptr<Channel>* evicted);
  // False while no output plays (it failed and has not been reopened yet).
  bool outputOpen() const noexcept { return outputOpen_.load(); }

 private:
  void run() noexcept;
  void mixBlock(std::vector<std::shared_ptr<Channel>>& channels);
  // The output failed: every channel goes back to what was heard, and positions stand still.
  void holdAfterLoss(std::vector<std::shared_ptr<Channel>>& channels);
  // Without an output: waits a while (or until a channel is added), then tries to open one.
  void waitForOutput(std::vector<std::shared_ptr<Channel>>& channels);

  const OutputSettings settings_;
  const size_t maxChannels_;
  const std::shared_ptr<PlaybackClock> clock_ = std::make_shared<PlaybackClock>();  // own lock

  std::mutex mutex_;  // guards channels_, stopping_ and retryNow_
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Channel>> channels_;
  bool stopping_ = false;
  bool retryNow_ = false;
  std::atomic<bool> outputOpen_{true};  // written by the mixer thread

  // Mixer thread only.
  std::unique_ptr<Output> output_;
  std::vector<float> mix_;
  std::vector<float> scratch_;
  std::vector<int16_t> pcm_;
  uint64_t writtenFrames_ = 0;
  uint64_t heardFrames_ = 0;

  std::thread thread_;
};

}  // namespace lirovanto::sound
