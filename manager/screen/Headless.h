// Headless.h: a virtual console of any size for tests and servers.
//
// Its output side keeps the cells the screen flushed (read back as text and attributes), a
// whole flush at a time: a reader never sees a frame half written. Its input side is a scripted
// queue of keys, mouse events, resizes and raw terminal bytes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "screen/Backend.h"
#include "screen/KeyDecoder.h"

namespace lv {

class HeadlessConsole {
 public:
  HeadlessConsole(int width, int height);

  // ---- script (any thread) ----
  void pushKey(int key);
  void pushKeys(std::initializer_list<int> keys);
  void pushText(std::string_view utf8);       // one key per character
  void pushBytes(std::string_view terminal);  // raw terminal input, through the key decoder
  void pushMouse(const MouseInput& m);
  void click(int x, int y, bool doubleClick = false);
  void resize(int width, int height);  // as if the terminal window changed size
  bool inputEmpty() const;             // every pushed event was taken by the host

  // ---- read back what was flushed (any thread) ----
  Size size() const;
  std::string row(int y) const;                      // the row as UTF-8 text
  std::string text() const;                          // every row, '\n' after each
  std::string cells(int x, int y, int count) const;  // `count` cells of row y from column x
  uint8_t attr(int x, int y) const;
  char32_t ch(int x, int y) const;
  bool contains(std::string_view needle) const;
  int findRow(std::string_view needle) const;  // first row containing it, or -1
  // Waits until pred() holds (checked after each flush), at most `limit`; returns pred(). The
  // limit only guards against a hang: a busy machine may be slow to draw.
  bool waitUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  bool waitForText(std::string_view needle,
                   std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  bool waitForInputTaken(std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  uint64_t cellsWritten() const;  // cells the screen sent so far
  std::string title() const;      // the title the host set last, "" for none or restored

  // Back-end views handed to the screen and the input thread.
  OutputBackend& output() { return output_; }
  InputBackend& input() { return input_; }

 private:
  class Output : public OutputBackend {
   public:
    explicit Output(HeadlessConsole& c) : c_(c) {}
    Size size() override;
    void write(int x, int y, const Cell* cells, int count) override;
    void setCursor(int x, int y, bool visible) override;
    void present() override;
    void setTitle(const std::string* title) override;

   private:
    HeadlessConsole& c_;
  };
  class Input : public InputBackend {
   public:
    explicit Input(HeadlessConsole& c) : c_(c) {}
    std::optional<InputEvent> wait(std::chrono::milliseconds timeout) override;
    void wake() override;

   private:
    HeadlessConsole& c_;
  };
  void push(const InputEvent& e);
  std::string rowLocked(int y) const;  // row(y) with mutex_ held

  // mutex_ guards every member below.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // output presented or input taken
  std::condition_variable inputCv_;
  Size size_;
  std::vector<Cell> cells_;              // as of the last present: what the reading side sees
  std::vector<Cell> written_;            // cells_ with the writes of the flush under way
  int writtenTop_ = 0, writtenEnd_ = 0;  // the rows those writes touched: [top, end)
  std::deque<InputEvent> queue_;
  bool woken_ = false;
  uint64_t cellsWritten_ = 0;
  uint64_t presents_ = 0;
  std::string title_;
  KeyDecoder decoder_;
  Output output_{*this};
  Input input_{*this};
};

}  // namespace lv
