// StatusNotice.cpp: the status line's passing note.
#include "playback/StatusNotice.h"

#include <mutex>

namespace {

// NoticeLock guards the note and its end; a leaf lock, never held with PlayerLock.
std::mutex NoticeLock;
std::string NoticeText;
std::chrono::steady_clock::time_point NoticeEnd;

}  // namespace

void ShowStatusNotice(std::string Text, std::chrono::milliseconds Duration) {
  std::lock_guard lock(NoticeLock);
  NoticeText = std::move(Text);
  NoticeEnd = std::chrono::steady_clock::now() + Duration;
}

std::string CurrentStatusNotice() {
  std::lock_guard lock(NoticeLock);
  if (std::chrono::steady_clock::now() >= NoticeEnd) NoticeText.clear();
  return NoticeText;
}
