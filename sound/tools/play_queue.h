// play_queue.h: the files of lirovanto-play's command line, played one after the other without
// a gap. Shortly before the playing file ends, the files after it are queued on the sound
// library (FMOD_Channel_QueueSound), which starts each at the frame after the last one of the
// file before; a file counts as playing until it has been heard to its end.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fmod.h"
#include "status_line.h"

namespace lirovanto::play {

struct PlaySettings {
  float volume = 1.0f;
  uint32_t startMs = 0;  // where each file starts
};

// What the queue tells its owner, from within its calls.
struct PlayEvents {
  // A file begins to be heard (its sound, for its tags and length).
  std::function<void(const std::string& file, FMOD_SOUND* sound)> started;
  // A call about a file failed: the file is passed over.
  std::function<void(const char* what, const std::string& file, FMOD_RESULT result)> failed;
};

class PlayQueue {
 public:
  PlayQueue(FMOD_SYSTEM* system, std::vector<std::string> files, PlaySettings settings,
            PlayEvents events);
  // Releases every sound: what plays or is queued ends.
  ~PlayQueue();
  PlayQueue(const PlayQueue&) = delete;
  PlayQueue& operator=(const PlayQueue&) = delete;

  // Moves on: starts the first file, or the file after the one heard to its end, and queues
  // what follows once the end is near. False when nothing is left to play.
  bool advance();
  void togglePause();
  // Drops the playing file and what is queued after it; advance() starts the next file.
  void skip();
  // Changes the volume of what plays and what is queued by `step`, within 0 to 1.
  void changeVolume(float step);

  std::optional<NowPlaying> now() const;
  // Files that could not be opened or played.
  int failures() const { return failures_; }

 private:
  struct Entry {
    size_t file;  // index into files_
    FMOD_SOUND* sound;
    FMOD_CHANNEL* channel;
    uint32_t lengthMs;
    bool announced = false;
  };

  bool startNext();
  void queueAhead();
  // Opens files_[nextFile_] on; the sound, or null once no file is left to open. A file that
  // fails, or that would start at or past its end, is passed over.
  FMOD_SOUND* openNext(size_t& file, uint32_t& lengthMs);
  void report(const char* what, size_t file, FMOD_RESULT result);
  void releaseAll();

  FMOD_SYSTEM* const system_;
  const std::vector<std::string> files_;
  const PlaySettings settings_;
  const PlayEvents events_;
  // The file heard now in front, then those queued after it, each after the one before.
  std::deque<Entry> entries_;
  size_t nextFile_ = 0;  // the first file not yet opened
  float volume_;
  bool paused_ = false;
  int failures_ = 0;
};

}  // namespace lirovanto::play
