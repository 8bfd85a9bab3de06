// AddProgress.cpp: the worker thread of an add, its progress box and the question Esc asks.
#include "playlist/AddProgress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "Plugin.h"
#include "playlist/PlaylistMessages.h"
#include "plugin/core/StartupInfo.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An add quicker than this shows no box.
constexpr auto ShowAfter = 500ms;
// Time between two updates of the box.
constexpr auto Refresh = 100ms;

// The answers of the question Esc asks, in the order of its buttons.
enum TStopAnswer { saStop = 0, saKeepRead = 1, saContinue = 2 };

// What the adding thread reports and the watching thread decides. Lock_ guards all of it.
class TAddWatch {
 public:
  // The add's progress callback: waits while the add is paused; false once told to stop.
  bool Going(const TAddProgress& Progress) {
    std::unique_lock lock(Lock_);
    Progress_ = Progress;
    Changed_.wait(lock, [this] { return !Paused_; });
    return !Stop_;
  }
  void Finished() {
    {
      std::lock_guard lock(Lock_);
      Done_ = true;
    }
    Changed_.notify_all();
  }
  void Pause(bool Paused) {
    {
      std::lock_guard lock(Lock_);
      Paused_ = Paused;
    }
    Changed_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard lock(Lock_);
      Stop_ = true;
      Paused_ = false;
    }
    Changed_.notify_all();
  }
  // Waits until the add is done or Until passes; true when it is done.
  bool WaitDone(Clock::time_point Until) {
    std::unique_lock lock(Lock_);
    return Changed_.wait_until(lock, Until, [this] { return Done_; });
  }
  TAddProgress Progress() const {
    std::lock_guard lock(Lock_);
    return Progress_;
  }

 private:
  mutable std::mutex Lock_;
  std::condition_variable Changed_;
  TAddProgress Progress_;
  bool Done_ = false;
  bool Paused_ = false;  // while the user is asked whether to stop
  bool Stop_ = false;
};

struct TStopWhenLeaving {
  TAddWatch& Watch;
  ~TStopWhenLeaving() { Watch.Stop(); }
};

// Columns of the box's text: as wide as the screen allows, at most 60.
int BoxWidth() {
  COORD size{80, 25};
  if (StartupInfo.AdvControl != nullptr) {
    StartupInfo.AdvControl(StartupInfo.ModuleNumber, ACTL_GETCONSOLESIZE,
                           reinterpret_cast<intptr_t>(&size));
  }
  return std::clamp(size.X - 14, 20, 60);
}

// Characters of UTF-8 text (each takes one column here; a wide one makes the line wrap).
int CharCount(std::string_view Text) {
  return static_cast<int>(
      std::count_if(Text.begin(), Text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Text made exactly Width characters wide: padded with spaces, or its start cut off and
// replaced by "…" (a folder's end says most).
std::string Fitted(std::string Text, int Width) {
  if (CharCount(Text) <= Width) return Text + std::string(Width - CharCount(Text), ' ');
  std::size_t at = 0;
  for (int cut = CharCount(Text) - (Width - 1); cut > 0; --cut) {
    do ++at;
    while (at < Text.size() && (Text[at] & 0xC0) == 0x80);
  }
  return "…" + Text.substr(at);
}

std::string ProgressText(const TAddProgress& Progress, int Width) {
  const std::string total = Progress.Total > 0 ? std::to_string(Progress.Total) : "…";
  std::string text = GetMsg(MsgAddingTitle);
  text += '\n' + Fitted(FilledMsg(MsgAddLooked, std::to_string(Progress.Looked)), Width);
  text += '\n' + FilledMsg(MsgAddRead, std::to_string(Progress.Read), total);
  text += '\n' + Fitted(Progress.Folder, Width);
  text += '\n';
  text += GetMsg(MsgAddEscHint);
  return text;
}

void ShowProgress(const TAddProgress& Progress, int Width) {
  if (StartupInfo.Message == nullptr) return;
  const std::string text = ProgressText(Progress, Width);
  StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_ALLINONE | FMSG_LEFTALIGN, nullptr,
                      reinterpret_cast<const char* const*>(text.c_str()), 0, 0);
}

bool EscapePressed() {
  return StartupInfo.AdvControl != nullptr &&
         StartupInfo.AdvControl(StartupInfo.ModuleNumber, ACTL_TAKEESCAPE, 0) == 1;
}

TStopAnswer AskStop() {
  if (StartupInfo.Message == nullptr) return saContinue;
  std::string text = GetMsg(MsgAddingTitle);
  for (TFarMsg line : {MsgStopAdding, MsgStopButton, MsgKeepReadButton, MsgContinueButton}) {
    text += '\n';
    text += GetMsg(line);
  }
  const int32_t answer =
      StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_WARNING | FMSG_ALLINONE, "AddSummary",
                          reinterpret_cast<const char* const*>(text.c_str()), 0, 3);
  return answer == saStop || answer == saKeepRead ? static_cast<TStopAnswer>(answer) : saContinue;
}

// Shows the add's progress until it is done; false when the user stopped it keeping nothing.
bool WatchAdd(TAddWatch& Watch) {
  Clock::time_point next = Clock::now() + ShowAfter;
  const int width = BoxWidth();
  while (!Watch.WaitDone(next)) {
    ShowProgress(Watch.Progress(), width);
    next = Clock::now() + Refresh;
    if (!EscapePressed()) continue;
    Watch.Pause(true);
    switch (AskStop()) {
      case saStop: Watch.Stop(); return false;
      case saKeepRead: Watch.Stop(); return true;
      case saContinue: Watch.Pause(false); break;
    }
  }
  return true;
}

}  // namespace

std::optional<TAddOutcome> CollectMusicWatched(FMOD_SYSTEM* System, const std::string& Folder,
                                               const std::vector<TAddItem>& Items) {
  TAddWatch watch;
  TAddOutcome outcome;
  std::exception_ptr failure;
  bool keep = true;
  {
    std::jthread adding([&] {
      try {
        outcome = CollectMusic(System, Folder, Items, [&watch](const TAddProgress& Progress) {
          return watch.Going(Progress);
        });
      } catch (...) {
        failure = std::current_exception();
      }
      watch.Finished();
    });
    // Leaving this block, however, stops the add before the thread is joined.
    const TStopWhenLeaving stopper{watch};
    keep = WatchAdd(watch);
  }
  if (failure) std::rethrow_exception(failure);
  if (!keep) return std::nullopt;
  return outcome;
}
