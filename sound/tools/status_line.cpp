// status_line.cpp: the status line's text and its drawing over itself.
#include "status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "ConsoleText.h"

namespace lirovanto::play {
namespace {

using namespace std::chrono_literals;
using text::cutToColumns;
using text::escapeControls;
using text::textColumns;

// m:ss below an hour (two digits of minutes), h:mm:ss from an hour on.
std::string clockText(uint32_t ms) {
  // Part seconds are dropped, not rounded: 59999 ms shows as 00:59, and 3725000 ms as 1:02:05.
  const uint32_t seconds = ms / 1000;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
  }
  return text;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // A path that ends in a slash is kept whole, since cutting it would leave an empty name.
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

int terminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

std::string statusText(const NowPlaying& now, int columns) {
  std::string tail = "  " + clockText(now.positionMs);
  if (now.lengthMs > 0) tail += " / " + clockText(now.lengthMs);
  tail += "  vol " + std::to_string(static_cast<int>(std::lround(now.volume * 100))) + "%";
  if (now.paused) tail += "  paused";
  const std::string name = escapeControls(baseName(now.file));
  // A tail such as "  01:23 / 04:56  vol 80%" takes 24 columns, so 79 columns leave 55 for the
  // name; a name of 60 is cut to 52 and gets three dots.
  const int room = columns - textColumns(tail);
  if (room <= 0) return std::string(cutToColumns(tail.substr(2), columns));
  if (textColumns(name) <= room) return name + tail;
  if (room <= 3) return std::string(cutToColumns(name, room)) + tail;
  return std::string(cutToColumns(name, room - 3)) + "..." + tail;
}

void StatusLine::show(const NowPlaying& now, bool soon) {
  if (!enabled_) return;
  const auto time = std::chrono::steady_clock::now();
  // The second counts from the last real draw, since drawn_ stays as it is when the text is
  // unchanged.
  if (shown_ && !soon && time - drawn_ < 1s) return;
  // One column is left free: a line that fills the last one makes some terminals wrap.
  const std::string text = statusText(now, terminalColumns() - 1);
  if (shown_ && text == text_) return;
  // No newline is written, so the next draw can start over at the left edge; the escape sequence
  // erases what is left of a longer earlier line.
  std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
  std::fflush(stderr);
  shown_ = true;
  text_ = text;
  drawn_ = time;
}

// Resetting shown_ makes the next show() draw even the same text within the same second. When
// nothing was drawn, nothing is written.
void StatusLine::clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace lirovanto::play
