// Backend.h: what a screen back end (terminal or headless console) offers the screen.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "screen/Cell.h"
#include "screen/Geometry.h"
#include "screen/Input.h"

namespace lv {

// Output side. Every call is made with the screen lock held, so an implementation never sees
// two threads at once (ncurses is not thread-safe).
class OutputBackend {
 public:
  virtual ~OutputBackend() = default;
  virtual Size size() = 0;
  // A run of changed cells on row y from column x. Wide characters are followed by their
  // kWideTail cell, which the back end skips.
  virtual void write(int x, int y, const Cell* cells, int count) = 0;
  virtual void setCursor(int x, int y, bool visible) = 0;
  virtual void present() = 0;                      // end of one flush: send everything written
  virtual void redrawAll() {}                      // the next present repaints the whole terminal
  virtual void resized(Size size) { (void)size; }  // the screen takes a new size
  // The terminal's title: the text (control characters already written out), or null for the
  // title the terminal had before the host started.
  virtual void setTitle(const std::string* title) { (void)title; }
};

// A wait with this timeout ends only for what it waits for (an idle program makes no wake-ups).
inline constexpr std::chrono::milliseconds kNoTimeout{-1};

// Input side, read by the host's input thread only.
class InputBackend {
 public:
  virtual ~InputBackend() = default;
  // Waits up to `timeout` (kNoTimeout: as long as it takes) for the next event; nothing when
  // the time ran out or wake() was called.
  virtual std::optional<InputEvent> wait(std::chrono::milliseconds timeout) = 0;
  virtual void wake() = 0;  // makes a pending wait() return (from any thread)
};

}  // namespace lv
