// BoxCatcher.h: boxes held back from a thread that must not wait for the user.
//
// A box holds the thread that shows it until the user closes it. A thread that serves the
// remote command or the media keys must never wait so (its caller, and every request after
// it, would hang until someone at the terminal presses a key), and the player's start must not
// keep those two from starting. While a TBoxCatcher lives on a thread, every box raised there
// is handed to it instead of shown: its text becomes the caller's answer, or the box is shown
// later, once waiting harms nobody.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TBoxCatcher {
 public:
  // Catches the boxes of the calling thread from now on; a catcher made later on the same
  // thread catches them until it ends.
  TBoxCatcher();
  // Stops catching; boxes caught and not shown are dropped.
  ~TBoxCatcher();
  TBoxCatcher(const TBoxCatcher&) = delete;
  TBoxCatcher& operator=(const TBoxCatcher&) = delete;

  // The caught boxes' texts in one line (each box's lines joined, boxes separated by "; "), ""
  // when none was caught.
  std::string Text() const;
  // Stops catching and shows the caught boxes, in order, on the calling thread (which must be
  // the catcher's). Each waits for the user as an ordinary box does.
  void ShowCaught();

 private:
  friend bool CatchBox(std::function<void()> Show, std::vector<std::string> Lines);
  struct TBox {
    std::function<void()> Show;
    std::vector<std::string> Lines;
  };

  void StopCatching() noexcept;

  TBoxCatcher* Outer_;
  bool Catching_ = true;
  std::vector<TBox> Boxes_;
};

// For code that shows a box: when a catcher lives on the calling thread, hands the box to it
// and returns true, and the caller shows nothing; else returns false. Show shows the box as
// the caller would; Lines are its text without the title.
bool CatchBox(std::function<void()> Show, std::vector<std::string> Lines);
