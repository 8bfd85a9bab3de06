// status_line.h: the one line of lirovanto-play that shows what plays (file, position and
// length, volume), drawn over itself on the terminal in standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lirovanto::play {

struct NowPlaying {
  std::string file;
  uint32_t positionMs = 0;
  uint32_t lengthMs = 0;  // 0 when not known
  float volume = 1.0f;
  bool paused = false;
};

// "name  01:23 / 04:56  vol 80%", with "  paused" while paused, cut to `columns`: the file's
// name (control characters escaped, folders left out) gives way first, the rest after it.
std::string statusText(const NowPlaying& now, int columns);

class StatusLine {
 public:
  // Draws only when `enabled`.
  explicit StatusLine(bool enabled) : enabled_(enabled) {}
  ~StatusLine() { clear(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Draws the line for `now` when its text changed, at most once a second unless `soon` (a
  // key was pressed, a file began): the position alone does not redraw it more often.
  void show(const NowPlaying& now, bool soon);
  // Takes the line off the screen, so that other output starts at the left edge; the next
  // show() draws it again.
  void clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::string text_;
  std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace lirovanto::play
