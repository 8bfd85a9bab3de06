// PlayerThread.h: the playback monitor thread. About ten times a second while a track plays
// (or a note in the status line counts down) it gives the audio system its update, draws the
// status line below the active panel, has the playlist panel and the terminal's title follow
// the playing entry, queues the next entry of the playlist shortly before the current track
// ends (so that it follows without a gap) and makes it the playing one when the current track
// has ended (or starts it then, when it could not be queued). With nothing playing (stopped,
// paused, never started) it sleeps until the engine wakes it after a change; on a host that
// does not tell its repaints it draws a shown status line again about once a second meanwhile.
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

// Forgets what the monitor last told the host (the playlist's mark, the terminal's title, given
// back to the host's own). PlayerInit and PlayerDone call it while no monitor runs.
void PlayerMonitorReset();
// When the monitor's next pass is due.
enum class TNextPass {
  Soon,    // the track plays on, or a note in the status line counts down
  Redraw,  // nothing plays, and the status line is shown on a host that does not tell its
           // repaints: a slow pass draws it again
  OnWake,  // nothing until the engine wakes the monitor after a change
};

// One pass of the monitor: update, the playlist's mark and the terminal's title when they
// changed, status line, end of track. Thread is the monitor that runs it (null for a pass run
// by hand); the pass ends early when it was asked to stop.
TNextPass PlayerMonitorPass(const TThread* Thread);
