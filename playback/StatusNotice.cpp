// StatusNotice.cpp: the status line's passing notes.
#include "playback/StatusNotice.h"

#include <deque>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct TTimedNote {
  TStatusNote Note;
  std::chrono::milliseconds Duration{0};
  bool Queued = false;  // it waited its turn, and is shown again when a replacing note cuts in
};

// Notes waiting beyond this are dropped, the oldest first, so that a list failing as a whole
// does not hold the line for minutes (the trace names every one).
constexpr std::size_t MaxWaiting = 10;

// NoticeLock guards the notes; a leaf lock, never held with PlayerLock.
std::mutex NoticeLock;
TTimedNote Showing;
Clock::time_point ShowingEnd;
std::deque<TTimedNote> Waiting;

// Makes the next waiting note the one showing when the time of the one showing is over.
// NoticeLock held.
void MoveOnLocked(Clock::time_point Now) {
  while (Now >= ShowingEnd && !Showing.Note.Text.empty()) {
    Showing = {};
    if (Waiting.empty()) break;
    Showing = std::move(Waiting.front());
    Waiting.pop_front();
    ShowingEnd = Now + Showing.Duration;
  }
}

}  // namespace

void ShowStatusNotice(std::string Text, std::chrono::milliseconds Duration) {
  std::lock_guard lock(NoticeLock);
  const Clock::time_point now = Clock::now();
  MoveOnLocked(now);
  if (Showing.Queued) Waiting.push_front(std::move(Showing));
  Showing = {{std::move(Text)}, Duration, false};
  ShowingEnd = now + Duration;
}

void QueueStatusNotice(TStatusNote Note, std::chrono::milliseconds Duration) {
  std::lock_guard lock(NoticeLock);
  const Clock::time_point now = Clock::now();
  MoveOnLocked(now);
  if (Showing.Note.Text.empty()) {
    Showing = {std::move(Note), Duration, true};
    ShowingEnd = now + Duration;
    return;
  }
  Waiting.push_back({std::move(Note), Duration, true});
  if (Waiting.size() > MaxWaiting) Waiting.pop_front();
}

void ReplaceStatusNotices(std::string Text, std::chrono::milliseconds Duration) {
  std::lock_guard lock(NoticeLock);
  Waiting.clear();
  Showing = {{std::move(Text)}, Duration, false};
  ShowingEnd = Clock::now() + Duration;
}

void ClearStatusNotices() {
  std::lock_guard lock(NoticeLock);
  Waiting.clear();
  Showing = {};
}

TStatusNote CurrentStatusNotice() {
  std::lock_guard lock(NoticeLock);
  MoveOnLocked(Clock::now());
  return Showing.Note;
}
