// PlayerThread.h: the playback monitor thread. About ten times a second while a track plays
// (or a notice about the sound output counts down) it gives the audio system its update, draws
// the status line below the active panel, queues the next entry of the playlist shortly before
// the current track ends (so that it follows without a gap) and makes it the playing one when
// the current track has ended (or starts it then, when it could not be queued). With nothing playing (stopped, paused, never started) it sleeps
// until the engine wakes it after a change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "playback/Thread.h"

class TPlayerThread : public TThread {
 public:
  // The thread opens sounds of every format, shows boxes (with their help) and draws: measured
  // up to 21 KB deep, 25 KB in the address-sanitizer build; the stack's end is a guard page.
  static constexpr std::size_t PlayerThreadStackSize = 32768;

  // Starts the thread at once. ADialogHandle is kept in DialogHandle; the loop does not use it.
  explicit TPlayerThread(std::uint32_t ADialogHandle);
  ~TPlayerThread() override;

  std::uint32_t DialogHandle;

 protected:
  void Execute() override;
};

// One pass of the monitor: update, status line, end of track. Thread is the monitor that runs
// it (null for a pass run by hand); the pass ends early when it was asked to stop. True when
// the next pass is due soon: the track plays on, or the status line's notice counts down.
bool PlayerMonitorPass(const TThread* Thread);
