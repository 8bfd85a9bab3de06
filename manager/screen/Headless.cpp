// Headless.cpp: the virtual console: scripted input queue and the flushed cells.
#include "screen/Headless.h"

#include <algorithm>
#include <cstddef>

#include "FarKeys.h"
#include "screen/Glyphs.h"

namespace lv {

// Plays both the terminal and the user for a host in the same process. Scripted events go through
// push into a queue that the host drains with Input::wait. Drawn cells gather in a back buffer
// through Output::write, and Output::present copies them to the front buffer that the reading
// methods look at. One mutex, which is not recursive, covers both directions, so a method that
// calls another locking method must do so with the lock released. One condition variable wakes the
// host for input, the other wakes waiting readers after a present or a taken event.
HeadlessConsole::HeadlessConsole(int width, int height)
    : size_{std::max(width, 0), std::max(height, 0)},
      cells_(static_cast<size_t>(size_.width * size_.height)),
      written_(cells_) {}

void HeadlessConsole::push(const InputEvent& e) {
  std::lock_guard lock(mutex_);
  queue_.push_back(e);
  inputCv_.notify_all();
}

void HeadlessConsole::pushKey(int key) { push(InputEvent::keyEvent(key)); }

void HeadlessConsole::pushKeys(std::initializer_list<int> keys) {
  for (int k : keys) pushKey(k);
}

// Bytes that are not valid UTF-8 arrive as the code page 437 character fromUtf8 gives them;
// control characters pass unchanged, so a newline becomes key 10.
void HeadlessConsole::pushText(std::string_view utf8) {
  for (char32_t c : fromUtf8(utf8)) pushKey(static_cast<int>(c));
}

void HeadlessConsole::pushBytes(std::string_view terminal) {
  std::vector<InputEvent> events;
  {
    // The lock covers the decoder's state only. The events are collected first and queued after
    // the block, because push takes the same mutex.
    std::lock_guard lock(mutex_);
    events = decoder_.feed(terminal);
    for (const InputEvent& e : decoder_.flushPending()) events.push_back(e);
  }
  for (const InputEvent& e : events) push(e);
}

void HeadlessConsole::pushMouse(const MouseInput& m) { push(InputEvent::mouseEvent(m)); }

void HeadlessConsole::click(int x, int y, bool doubleClick) {
  MouseInput m;
  m.x = x;
  m.y = y;
  m.action = doubleClick ? MouseInput::Action::DoubleClick : MouseInput::Action::Press;
  pushMouse(m);
  // The release reuses the same position and the default button 0, so a click is always two
  // events, also for a double click.
  m.action = MouseInput::Action::Release;
  pushMouse(m);
}

void HeadlessConsole::resize(int width, int height) {
  {
    std::lock_guard lock(mutex_);
    size_ = Size{std::max(width, 0), std::max(height, 0)};
    cells_.assign(static_cast<size_t>(size_.width * size_.height), Cell{});
    // Both buffers go blank together and the touched range is emptied, so offsets computed for the
    // old width can't reach the next present.
    written_ = cells_;
    writtenTop_ = writtenEnd_ = 0;
  }
  // Queued after the new size is in place, so a host that reacts to the event already reads it
  // from size().
  push(InputEvent::resizeEvent(std::max(width, 0), std::max(height, 0)));
}

bool HeadlessConsole::inputEmpty() const {
  std::lock_guard lock(mutex_);
  return queue_.empty();
}

Size HeadlessConsole::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

std::string HeadlessConsole::rowLocked(int y) const {
  std::string out;
  if (y < 0 || y >= size_.height) return out;
  for (int x = 0; x < size_.width; ++x) {
    char32_t c = cells_[static_cast<size_t>(y * size_.width + x)].ch;
    // A wide character was already added from its left cell, so a row can hold fewer characters
    // than columns.
    if (c == kWideTail) continue;
    appendUtf8(out, c == 0 ? U' ' : c);
  }
  return out;
}

std::string HeadlessConsole::row(int y) const {
  std::lock_guard lock(mutex_);
  return rowLocked(y);
}

std::string HeadlessConsole::cells(int x, int y, int count) const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (int i = x; i < x + count && y >= 0 && y < size_.height; ++i) {
    // Columns off the screen are skipped, not padded: x = -2 with count 5 returns at most columns
    // 0 to 2.
    if (i < 0 || i >= size_.width) continue;
    char32_t c = cells_[static_cast<size_t>(y * size_.width + i)].ch;
    if (c != kWideTail) appendUtf8(out, c == 0 ? U' ' : c);
  }
  return out;
}

std::string HeadlessConsole::text() const {
  std::lock_guard lock(mutex_);  // one frame: a flush may be presented between two rows
  std::string out;
  for (int y = 0; y < size_.height; ++y) out += rowLocked(y) + "\n";
  return out;
}

uint8_t HeadlessConsole::attr(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) return 0;
  return cells_[static_cast<size_t>(y * size_.width + x)].attr;
}

char32_t HeadlessConsole::ch(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) return 0;
  return cells_[static_cast<size_t>(y * size_.width + x)].ch;
}

bool HeadlessConsole::contains(std::string_view needle) const {
  // Searches the whole frame as one string, so a needle holding a newline can match across rows,
  // which findRow can't do.
  return text().find(needle) != std::string::npos;
}

int HeadlessConsole::findRow(std::string_view needle) const {
  std::lock_guard lock(mutex_);  // one frame, as text() reads it
  for (int y = 0; y < size_.height; ++y)
    if (rowLocked(y).find(needle) != std::string::npos) return y;
  return -1;
}

bool HeadlessConsole::waitUntil(const std::function<bool()>& pred,
                                std::chrono::milliseconds limit) const {
  // Checked after every flush, and every few milliseconds for state that is not on screen.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // pred runs without the lock, since it usually calls readers that take it.
  while (!pred()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return pred();
    std::unique_lock lock(mutex_);
    uint64_t seen = presents_;
    // A present that lands between pred() and the lock is already counted in seen and wakes nobody
    // here; the 5 ms cap makes the loop check again anyway.
    changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)),
                        [&] { return presents_ != seen; });
  }
  return true;
}

bool HeadlessConsole::waitForText(std::string_view needle, std::chrono::milliseconds limit) const {
  return waitUntil([&] { return contains(needle); }, limit);
}

bool HeadlessConsole::waitForInputTaken(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // An empty queue means the host has fetched the last event, not that it has finished acting on
  // it.
  return changed_.wait_for(lock, limit, [&] { return queue_.empty(); });
}

uint64_t HeadlessConsole::cellsWritten() const {
  std::lock_guard lock(mutex_);
  return cellsWritten_;
}

Size HeadlessConsole::Output::size() { return c_.size(); }

void HeadlessConsole::Output::write(int x, int y, const Cell* cells, int count) {
  std::lock_guard lock(c_.mutex_);
  if (y < 0 || y >= c_.size_.height) return;
  // An empty range is seeded at y, otherwise its resting value 0 would pull the top to row 0.
  // Writes to row 5 and then row 3 give [5, 6) and then [3, 6).
  if (c_.writtenTop_ >= c_.writtenEnd_) c_.writtenTop_ = c_.writtenEnd_ = y;
  c_.writtenTop_ = std::min(c_.writtenTop_, y);
  c_.writtenEnd_ = std::max(c_.writtenEnd_, y + 1);
  for (int i = 0; i < count; ++i, ++x)
    if (x >= 0 && x < c_.size_.width)
      c_.written_[static_cast<size_t>(y * c_.size_.width + x)] = cells[i];
  // Counts the whole run, including cells clipped at the sides; a run on a row off the screen
  // returned earlier and adds nothing.
  c_.cellsWritten_ += static_cast<uint64_t>(count);
}

void HeadlessConsole::Output::setCursor(int, int, bool) {}

void HeadlessConsole::Output::setTitle(const std::string* title) {
  std::lock_guard lock(c_.mutex_);
  c_.title_ = title ? *title : std::string();
}

std::string HeadlessConsole::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

void HeadlessConsole::Output::present() {
  std::lock_guard lock(c_.mutex_);
  // Only the rows this flush wrote: a flush usually changes a few cells of a large screen.
  const auto from = static_cast<std::ptrdiff_t>(c_.writtenTop_) * c_.size_.width;
  // On a screen 80 wide, rows [3, 6) copy cells 240 up to 480. With no writes both ends are 0 and
  // nothing is copied, yet the present still counts and wakes waiters.
  const auto to = static_cast<std::ptrdiff_t>(c_.writtenEnd_) * c_.size_.width;
  std::copy(c_.written_.begin() + from, c_.written_.begin() + to, c_.cells_.begin() + from);
  c_.writtenTop_ = c_.writtenEnd_ = 0;
  ++c_.presents_;
  c_.changed_.notify_all();
}

std::optional<InputEvent> HeadlessConsole::Input::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(c_.mutex_);
  const auto ready = [&] { return !c_.queue_.empty() || c_.woken_; };
  if (timeout < std::chrono::milliseconds(0)) {
    c_.inputCv_.wait(lock, ready);
  } else {
    c_.inputCv_.wait_for(lock, timeout, ready);
  }
  // The flag stays set until a wait consumes it, so a wake() that comes before the wait is not
  // lost. A queued event is returned even when wake() was called too, and that one call uses up
  // the wake.
  c_.woken_ = false;
  if (c_.queue_.empty()) return std::nullopt;
  InputEvent e = c_.queue_.front();
  c_.queue_.pop_front();
  // Lets waitForInputTaken check the queue again; waitUntil ignores this wake-up because presents_
  // has not moved.
  c_.changed_.notify_all();
  return e;
}

void HeadlessConsole::Input::wake() {
  std::lock_guard lock(c_.mutex_);
  c_.woken_ = true;
  c_.inputCv_.notify_all();
}

}  // namespace lv
