// Ui.cpp: start and stop of the UI core, the input and flusher threads, the window stack and
// the modal loop.
#include "ui/Ui.h"

#include <algorithm>
#include <stdexcept>

#include "Plugin.h"
#include "screen/OutputCapture.h"
#include "screen/Terminal.h"
#include "ui/ProgressBox.h"

namespace lv {

// Events for one thread that runs modal loops: functions posted to it. Guarded by the
// loopMutex_ of the running Ui.
struct Ui::ThreadQueue {
  std::condition_variable cv;
  std::deque<std::function<void()>> posted;
};

namespace {

// gMutex guards gUi, the running core.
std::mutex gMutex;
// Shared ownership lets a service call that got the core from acquire() finish with it even when
// stop() resets this pointer meanwhile.
std::shared_ptr<Ui> gUi;

// Held as void because ThreadQueue is a private type of Ui; queueOfThisThread makes it and casts
// it back.
thread_local std::shared_ptr<void> tlsQueue;

// Hands the screen's calls on to a back end owned elsewhere (the terminal or the console).
class ForwardingOutput : public OutputBackend {
 public:
  // Only refers to the back end, which must outlive the Screen that owns this object; ~Ui
  // therefore destroys the screen first.
  explicit ForwardingOutput(OutputBackend& to) : to_(to) {}
  Size size() override { return to_.size(); }
  void write(int x, int y, const Cell* cells, int count) override { to_.write(x, y, cells, count); }
  void setCursor(int x, int y, bool visible) override { to_.setCursor(x, y, visible); }
  void present() override { to_.present(); }
  void redrawAll() override { to_.redrawAll(); }
  void resized(Size size) override { to_.resized(size); }
  void setTitle(const std::string* title) override { to_.setTitle(title); }

 private:
  OutputBackend& to_;
};

}  // namespace

Ui::Ui(const UiOptions& options) : options_(options) {}

Ui::~Ui() {
  screen_.reset();
  capture_.reset();
  terminal_.reset();
  headless_.reset();
}

Ui& Ui::startTerminal(const UiOptions& options) {
  std::lock_guard lock(gMutex);
  // gMutex stays locked for the whole start, so two threads cannot both find gUi empty.
  if (gUi) throw std::runtime_error("the UI is already running");
  std::shared_ptr<Ui> ui(new Ui(options));
  ui->terminal_ = std::make_unique<Terminal>();
  if (options.captureStdout) ui->capture_ = std::make_unique<OutputCapture>(options.captureStderr);
  ui->screen_ = std::make_unique<Screen>(
      std::unique_ptr<OutputBackend>(new ForwardingOutput(ui->terminal_->output())));
  ui->input_ = &ui->terminal_->input();
  // The threads use screen_ and input_ at once, so both must be set before this. gUi is set last:
  // if a step above throws, no half-built core can be acquired.
  ui->startThreads();
  gUi = ui;
  return *ui;
}

Ui& Ui::startHeadless(int width, int height, const UiOptions& options) {
  std::lock_guard lock(gMutex);
  if (gUi) throw std::runtime_error("the UI is already running");
  std::shared_ptr<Ui> ui(new Ui(options));
  ui->headless_ = std::make_unique<HeadlessConsole>(width, height);
  ui->screen_ = std::make_unique<Screen>(
      std::unique_ptr<OutputBackend>(new ForwardingOutput(ui->headless_->output())));
  ui->input_ = &ui->headless_->input();
  ui->startThreads();
  gUi = ui;
  return *ui;
}

void Ui::stop() {
  std::shared_ptr<Ui> ui;
  {
    std::lock_guard lock(gMutex);
    // Copied out so that gMutex is free during the wait below; loops that are ending on other
    // threads may still call acquire().
    ui = gUi;
  }
  if (!ui) return;
  // Set before closeAll(), so that a window whose run() starts after it copies the flag into
  // closing_ and ends without handling events.
  ui->stopping_ = true;
  ui->closeAll();
  {
    // Loops on other threads (boxes of background threads) end with -1; give them a moment.
    std::unique_lock lock(ui->loopMutex_);
    ui->stackEmptyCv_.wait_for(lock, std::chrono::seconds(2), [&] { return ui->stack_.empty(); });
  }
  ui->stopThreads();
  hideProgressBox(*ui);
  ui->screen_->flush();
  std::lock_guard lock(gMutex);
  gUi.reset();
}

Ui* Ui::instance() {
  std::lock_guard lock(gMutex);
  return gUi.get();
}

std::shared_ptr<Ui> Ui::acquire() {
  std::lock_guard lock(gMutex);
  return gUi;
}

void Ui::startThreads() {
  inputThread_ = std::thread([this] { inputLoop(); });
  flushThread_ = std::thread([this] { flushLoop(); });
}

void Ui::stopThreads() {
  // Both threads wait without a timeout. The flag has to be set before they are woken, or they
  // could find it clear and go back to waiting, and join() would hang.
  stopping_ = true;
  input_->wake();
  screen_->wakeFlusher();
  if (inputThread_.joinable()) inputThread_.join();
  if (flushThread_.joinable()) flushThread_.join();
}

void Ui::inputLoop() {
  while (!stopping_) {
    std::optional<InputEvent> ev = input_->wait(kNoTimeout);
    // An empty result is a wake-up without an event; the loop then looks at stopping_ again.
    if (!ev || stopping_) continue;
    if (ev->kind == InputEvent::Kind::Resize) {
      handleResize(Size{ev->width, ev->height});
      continue;
    }
    std::lock_guard lock(loopMutex_);
    // Kept when no window is open yet: the first window gets it (type-ahead).
    inputQueue_.push_back(QueuedInput{*ev, nextInput_++});
    notifyTopOwner();
  }
}

// Flushes each change, at most once per flushInterval: the wait for the interval comes after a
// change, so that a screen that changes now and then (a clock) costs one wake-up per change.
void Ui::flushLoop() {
  auto lastFlush = std::chrono::steady_clock::time_point{};
  while (!stopping_) {
    screen_->waitDirty(kNoTimeout);
    if (stopping_) break;
    // While a child program has the terminal nothing is flushed; the thread looks again every 50
    // ms.
    if (suspended_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // With a 20 ms interval and a flush at 100 ms, a change at 105 ms goes out at 120 ms, while
    // one at 500 ms goes out at once. The zero start value lets the first change through without
    // delay.
    std::this_thread::sleep_until(lastFlush + options_.flushInterval);
    screen_->flush();
    lastFlush = std::chrono::steady_clock::now();
  }
}

void Ui::handleResize(Size size) {
  // Done before loopMutex_ is taken, since that lock is never held together with another. The
  // windows then hear of the new size on their own threads.
  screen_->resize(size);
  std::lock_guard lock(loopMutex_);
  for (const Entry& e : stack_) {
    Window* w = e.window;
    postLocked(e, [w, size] { w->onResize(size); });
  }
}

std::shared_ptr<Ui::ThreadQueue> Ui::queueOfThisThread() {
  if (!tlsQueue) tlsQueue = std::make_shared<ThreadQueue>();
  return std::static_pointer_cast<ThreadQueue>(tlsQueue);
}

Window* Ui::topOwnedBy(const ThreadQueue* q) const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (it->owner.get() == q) return it->window;
  return nullptr;
}

void Ui::notifyTopOwner() {
  if (!stack_.empty()) stack_.back().owner->cv.notify_all();
}

void Ui::notifyQueue(ThreadQueue& q) { q.cv.notify_all(); }

bool Ui::onStackLocked(const Window* w) const {
  for (const Entry& e : stack_)
    if (e.window == w) return true;
  return false;
}

void Ui::postLocked(const Entry& e, std::function<void()> fn) {
  const Window* w = e.window;
  // The window is looked up again when the function runs, as it may have closed since. Only its
  // address is compared, so a destroyed window is not touched. It cannot close between the check
  // and fn(), because run() removes it on this same thread. The lock is released first so that fn
  // may call methods that take it.
  e.owner->posted.push_back([this, w, fn = std::move(fn)] {
    bool open;
    {
      std::lock_guard lock(loopMutex_);
      open = onStackLocked(w);
    }
    if (open) fn();
  });
  e.owner->cv.notify_all();
}

void Ui::post(Window& window, std::function<void()> fn) {
  std::lock_guard lock(loopMutex_);
  for (const Entry& e : stack_)
    if (e.window == &window) {
      postLocked(e, std::move(fn));
      return;
    }
}

void Ui::setKeyHook(KeyHook hook) {
  std::lock_guard lock(loopMutex_);
  keyHook_ = std::move(hook);
}

void Ui::dispatch(Window& w, const InputEvent& e, const KeyHook& hook) {
  if (e.kind == InputEvent::Kind::Key) {
    // A hook that returns true has taken the key, and the window does not see it.
    if (!hook || !hook(e.key, w.type())) w.onKey(e.key);
  } else if (e.kind == InputEvent::Kind::Mouse) {
    w.onMouse(e.mouse);
  }
}

int Ui::run(Window& window) {
  std::shared_ptr<ThreadQueue> q = queueOfThisThread();
  window.ui_ = this;
  // A window opened during stop() starts out closed, so its loop is skipped and it returns -1.
  window.closing_ = stopping_.load();
  window.result_ = -1;
  Size s = screen_->size();
  if (window.placement_ == Placement::FullScreen) window.rect_ = Rect::full(s);
  if (window.placement_ == Placement::Centered)
    window.rect_ = Rect::centered(s, window.rect_.w, window.rect_.h);
  hideProgressBox(*this);  // a window that opens replaces it
  LayerOptions lo;
  lo.fullScreen = window.placement_ == Placement::FullScreen;
  lo.acceptsText = window.acceptsText_;
  lo.shadow = window.shadow_;
  window.layer_ = screen_->addLayer(window.rect_, lo);
  {
    std::lock_guard lock(loopMutex_);
    if (!stack_.empty()) {
      Window* below = stack_.back().window;
      postLocked(stack_.back(), [below] { below->onFocus(false); });
    }
    stack_.push_back(Entry{&window, q});
    // Nothing of the window can be seen before this: what came in so far was typed without it.
    window.firstInput_ = nextInput_;
  }
  window.onOpen();
  window.redraw();
  window.onFocus(true);

  std::unique_lock lock(loopMutex_);
  while (!window.closing_) {
    // Posted functions go before input, one per turn. After each, the loop starts again, because
    // the function may have closed this window.
    if (!q->posted.empty()) {
      std::function<void()> fn = std::move(q->posted.front());
      q->posted.pop_front();
      lock.unlock();
      fn();
      hideProgressBoxOfThisThread(*this);
      lock.lock();
      continue;
    }
    auto next = inputQueue_.begin();
    // Skips events that came in before the window opened but leaves them queued for the windows
    // below. If nextInput_ was 7 at opening and the queue holds 5, 6 and 7, this window gets 7.
    if (stack_.back().owner == q && stack_.back().window->ignoresTypeAhead_) {
      const uint64_t first = stack_.back().window->firstInput_;
      next = std::find_if(next, inputQueue_.end(),
                          [first](const QueuedInput& e) { return e.sequence >= first; });
    }
    // Input is taken only by the thread that owns the top window. back() is valid here because
    // this window stays on the stack until its loop has ended.
    if (stack_.back().owner == q && next != inputQueue_.end()) {
      InputEvent ev = next->event;
      inputQueue_.erase(next);
      Window* top = stack_.back().window;
      // Copied under the lock, so setKeyHook may replace the hook while this copy runs.
      KeyHook hook = ev.kind == InputEvent::Kind::Key ? keyHook_ : KeyHook();
      // Handlers run unlocked: they may call post() or open another window through a nested run(),
      // and both take loopMutex_.
      lock.unlock();
      dispatch(*top, ev, hook);
      hideProgressBoxOfThisThread(*this);
      lock.lock();
      continue;
    }
    // Idle calls go to this thread's topmost window, even when a window of another thread lies
    // above it.
    Window* mine = topOwnedBy(q.get());
    std::chrono::milliseconds idle = mine ? mine->idleInterval() : std::chrono::milliseconds(0);
    if (idle.count() > 0) {
      // Only a full interval without a notification counts as idle; a wake-up goes back to look at
      // the queues.
      if (q->cv.wait_for(lock, idle) == std::cv_status::timeout && !window.closing_) {
        lock.unlock();
        mine->onIdle();
        lock.lock();
      }
    } else {
      // A wake-up without cause does no harm, since every condition is tested again from the top
      // of the loop.
      q->cv.wait(lock);
    }
  }
  lock.unlock();
  // Called while the window still has its layer and its place on the stack.
  window.onClose();
  {
    std::lock_guard guard(loopMutex_);
    // Searched for, not popped, because another thread may have opened a window above this one.
    for (auto it = stack_.begin(); it != stack_.end(); ++it)
      if (it->window == &window) {
        stack_.erase(it);
        break;
      }
    if (!stack_.empty()) {
      Window* top = stack_.back().window;
      postLocked(stack_.back(), [top] { top->onFocus(true); });
    }
    // Input still queued may now belong to a window of another thread, which has to be woken to
    // take it.
    notifyTopOwner();
    stackEmptyCv_.notify_all();
  }
  screen_->removeLayer(window.layer_);
  window.layer_ = 0;
  window.ui_ = nullptr;
  // Functions posted for this window that were not run yet are dropped by their own check.
  return window.result_;
}

// Marks every window on the stack closed while the stack lock keeps them alive: a window
// whose loop ends on another thread leaves the stack, and is destroyed, only after this.
void Ui::closeAll() {
  std::lock_guard lock(loopMutex_);
  for (const Entry& e : stack_) {
    // The result is stored before the flag: a loop on another thread may end and return result_ as
    // soon as it sees closing_.
    e.window->result_.store(-1);
    e.window->closing_.store(true);
    notifyQueue(*e.owner);
  }
  notifyTopOwner();
}

bool Ui::takeKey(int key) {
  std::lock_guard lock(loopMutex_);
  // The key is found wherever it stands in the queue, and the other events keep their order.
  auto it = std::find_if(inputQueue_.begin(), inputQueue_.end(), [key](const QueuedInput& e) {
    return e.event.kind == InputEvent::Kind::Key && e.event.key == key;
  });
  if (it == inputQueue_.end()) return false;
  inputQueue_.erase(it);
  return true;
}

size_t Ui::queuedInput() const {
  std::lock_guard lock(loopMutex_);
  return inputQueue_.size();
}

int Ui::topWindowType() const {
  std::lock_guard lock(loopMutex_);
  return stack_.empty() ? WTYPE_PANELS : stack_.back().window->type();
}

std::vector<int> Ui::windowTypes() const {
  std::lock_guard lock(loopMutex_);
  std::vector<int> types;
  for (const Entry& e : stack_) types.push_back(e.window->type());
  return types;
}

std::string Ui::capturedOutput() const { return capture_ ? capture_->text() : std::string(); }

void Ui::clearCapturedOutput() {
  if (capture_) capture_->clear();
}

void Ui::suspend() {
  if (!terminal_ || suspended_) return;
  // Set before the terminal is given up, so that flushLoop and flushNow start no new flush over
  // the child program's output.
  suspended_ = true;
  screen_->withBackend([&](OutputBackend&) { terminal_->suspend(); });
  if (capture_) capture_->pause();
}

void Ui::resume() {
  if (!terminal_ || !suspended_) return;
  if (capture_) capture_->resume();
  Size size;
  screen_->withBackend([&](OutputBackend& b) {
    terminal_->resume();
    // The terminal may have changed size while the child ran, so the size is read afresh and
    // passed on through handleResize after the back end is released.
    size = b.size();
  });
  handleResize(size);
  screen_->repaintAll();
  // Cleared only once the terminal is back and the whole screen is marked for repainting; the
  // flusher is then woken to send it.
  suspended_ = false;
  screen_->wakeFlusher();
}

void Ui::flushNow() {
  if (!suspended_) screen_->flush();
}

}  // namespace lv
