// play_queue.cpp: files opened, started and queued ahead, and moved on from once heard.
#include "play_queue.h"

#include <algorithm>
#include <cmath>

namespace lirovanto::play {
namespace {

// What is left to hear, from the playing file on, when the next file is queued: time enough
// for a busy machine to open it before it is due.
constexpr uint64_t kQueueAheadMs = 5000;
// Files queued at once at most (many short files).
constexpr size_t kMostQueued = 8;

bool isPlaying(FMOD_CHANNEL* channel) {
  FMOD_BOOL playing = 0;
  FMOD_Channel_IsPlaying(channel, &playing);
  return playing != 0;
}

uint32_t positionOf(FMOD_CHANNEL* channel) {
  uint32_t position = 0;
  FMOD_Channel_GetPosition(channel, &position, FMOD_TIMEUNIT_MS);
  return position;
}

}  // namespace

PlayQueue::PlayQueue(FMOD_SYSTEM* system, std::vector<std::string> files, PlaySettings settings,
                     PlayEvents events)
    : system_(system),
      files_(std::move(files)),
      settings_(settings),
      events_(std::move(events)),
      volume_(settings.volume) {}

PlayQueue::~PlayQueue() { releaseAll(); }

void PlayQueue::releaseAll() {
  // From the last one on: a file whose predecessor is released first ends unheard, but the
  // ones queued after that one could begin meanwhile.
  while (!entries_.empty()) {
    FMOD_Sound_Release(entries_.back().sound);
    entries_.pop_back();
  }
}

void PlayQueue::report(const char* what, size_t file, FMOD_RESULT result) {
  ++failures_;
  if (events_.failed) events_.failed(what, files_[file], result);
}

FMOD_SOUND* PlayQueue::openNext(size_t& file, uint32_t& lengthMs) {
  while (nextFile_ < files_.size()) {
    file = nextFile_++;
    FMOD_SOUND* sound = nullptr;
    const FMOD_RESULT opened =
        FMOD_System_CreateSound(system_, files_[file].c_str(), FMOD_SOFTWARE, nullptr, &sound);
    if (opened != FMOD_OK) {
      report("open", file, opened);
      continue;
    }
    lengthMs = 0;
    FMOD_Sound_GetLength(sound, &lengthMs, FMOD_TIMEUNIT_MS);
    if (lengthMs > 0 && settings_.startMs >= lengthMs) {  // nothing of it to hear
      FMOD_Sound_Release(sound);
      continue;
    }
    return sound;
  }
  return nullptr;
}

bool PlayQueue::startNext() {
  size_t file = 0;
  uint32_t lengthMs = 0;
  while (FMOD_SOUND* sound = openNext(file, lengthMs)) {
    FMOD_CHANNEL* channel = nullptr;
    // Paused until volume and start are set, so that not a frame plays before them.
    const FMOD_RESULT played =
        FMOD_System_PlaySound(system_, FMOD_CHANNEL_FREE, sound, 1, &channel);
    if (played != FMOD_OK) {
      report("play", file, played);
      FMOD_Sound_Release(sound);
      continue;
    }
    FMOD_Channel_SetVolume(channel, volume_);
    if (settings_.startMs > 0) {
      FMOD_Channel_SetPosition(channel, settings_.startMs, FMOD_TIMEUNIT_MS);
    }
    entries_.push_back({file, sound, channel, lengthMs});
    queueAhead();  // short files follow from the first one on
    if (!paused_) FMOD_Channel_SetPaused(channel, 0);
    return true;
  }
  return false;
}

void PlayQueue::queueAhead() {
  if (entries_.empty()) return;
  const Entry& front = entries_.front();
  uint64_t aheadMs = front.lengthMs - std::min(front.lengthMs, positionOf(front.channel));
  for (size_t i = 1; i < entries_.size(); ++i) {
    aheadMs += entries_[i].lengthMs - std::min(entries_[i].lengthMs, settings_.startMs);
  }
  size_t file = 0;
  uint32_t lengthMs = 0;
  while (aheadMs <= kQueueAheadMs && entries_.size() <= kMostQueued) {
    FMOD_SOUND* sound = openNext(file, lengthMs);
    if (sound == nullptr) return;
    FMOD_CHANNEL* channel = nullptr;
    // The new channel takes the volume of the one before, and starts where it ends.
    const FMOD_RESULT queued = FMOD_Channel_QueueSound(entries_.back().channel, sound, &channel);
    if (queued != FMOD_OK) {
      report("queue", file, queued);
      FMOD_Sound_Release(sound);
      continue;
    }
    if (settings_.startMs > 0) {
      FMOD_Channel_SetPosition(channel, settings_.startMs, FMOD_TIMEUNIT_MS);
    }
    entries_.push_back({file, sound, channel, lengthMs});
    aheadMs += lengthMs - std::min(lengthMs, settings_.startMs);
  }
}

bool PlayQueue::advance() {
  for (;;) {
    if (entries_.empty() && !startNext()) return false;
    Entry& front = entries_.front();
    if (!front.announced) {
      front.announced = true;
      // Paused at the very end of the file before: this one holds too.
      if (paused_) FMOD_Channel_SetPaused(front.channel, 1);
      if (events_.started) events_.started(files_[front.file], front.sound);
    }
    if (isPlaying(front.channel)) break;
    FMOD_Sound_Release(front.sound);
    entries_.pop_front();
  }
  queueAhead();
  return true;
}

void PlayQueue::togglePause() {
  paused_ = !paused_;
  if (!entries_.empty()) FMOD_Channel_SetPaused(entries_.front().channel, paused_ ? 1 : 0);
}

void PlayQueue::skip() {
  if (entries_.empty()) return;
  if (entries_.size() > 1) nextFile_ = entries_[1].file;  // opened again when it starts
  releaseAll();
}

void PlayQueue::changeVolume(float step) {
  // In whole hundredths, so that steps up and down meet again.
  volume_ = std::clamp(std::round((volume_ + step) * 100.0f) / 100.0f, 0.0f, 1.0f);
  for (const Entry& entry : entries_) FMOD_Channel_SetVolume(entry.channel, volume_);
}

std::optional<NowPlaying> PlayQueue::now() const {
  if (entries_.empty()) return std::nullopt;
  const Entry& front = entries_.front();
  return NowPlaying{files_[front.file], positionOf(front.channel), front.lengthMs, volume_,
                    paused_};
}

}  // namespace lirovanto::play
