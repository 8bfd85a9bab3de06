// Thread.cpp: the thread class with its own painted, guarded stack.
#include "playback/Thread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>

#include "playback/PlaybackMessages.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Trace.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LIROVANTO_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LIROVANTO_TSAN 1
#endif

namespace {

constexpr unsigned char StackPaint = 0xA7;

// The race detector keeps a large state per thread in the thread's static TLS, which the C
// library puts on the thread's stack; it can enlarge a stack it allocates, not one handed to
// it. Under it the thread gets a stack of the asked size plus that state, unpainted.
#ifdef LIROVANTO_TSAN
constexpr bool OwnStack = false;
#else
constexpr bool OwnStack = true;
#endif

std::size_t PageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

std::size_t RoundUp(std::size_t Value, std::size_t Unit) {
  return (Value + Unit - 1) / Unit * Unit;
}

// Traces the end of the thread Name by an exception and tells the user in a warning box.
void ReportDeath(const char* Name, const std::string& Reason) noexcept {
  try {
    const std::string what = std::string("The ") + Name + " thread stopped: " + Reason;
    TraceLog(what, trDebugNoHeader, "", 128);
    if (StartupInfo.Message == nullptr) return;
    const char* message = GetMsg(MsgErrThreadDied);
    std::string text = LongTitleText();
    text += '\n';
    text += *message != '\0' ? message
                             : "A task of the player stopped after an error; restart the "
                               "program to go on playing.";
    text += '\n';
    text += what;
    StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK,
                        "Contents", reinterpret_cast<const char* const*>(text.c_str()), 0, 0);
  } catch (...) {}
}

}  // namespace

TThread::TThread(std::size_t StackSize, const char* Name)
    : StackSize_(RoundUp(StackSize, PageSize())), Name_(Name) {}

TThread::~TThread() {
  if (Started_ && !Joined_) {
    Terminate();
    WaitFor();
  }
  if (Memory_ != nullptr) munmap(Memory_, GuardSize_ + StackSize_);
}

bool TThread::Start() {
  if (!OwnStack) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    Started_ = pthread_attr_setstacksize(&attr, StackSize_) == 0 &&
               pthread_create(&Thread_, &attr, &TThread::Run, this) == 0;
    pthread_attr_destroy(&attr);
    return Started_;
  }
  GuardSize_ = PageSize();
  void* memory = mmap(nullptr, GuardSize_ + StackSize_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  Memory_ = static_cast<unsigned char*>(memory);
  // The stack grows down towards the guard page at the lowest address.
  if (mprotect(Memory_, GuardSize_, PROT_NONE) != 0) return false;
  std::memset(Memory_ + GuardSize_, StackPaint, StackSize_);

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool started = pthread_attr_setstack(&attr, Memory_ + GuardSize_, StackSize_) == 0 &&
                 pthread_create(&Thread_, &attr, &TThread::Run, this) == 0;
  pthread_attr_destroy(&attr);
  Started_ = started;
  return started;
}

void* TThread::Run(void* Self) {
  auto* thread = static_cast<TThread*>(Self);
  try {
    thread->Execute();
  } catch (const std::exception& error) {
    ReportDeath(thread->Name_, error.what());
  } catch (...) {
    ReportDeath(thread->Name_, "unknown error");
  }
  return nullptr;
}

void TThread::Terminate() {
  {
    std::lock_guard lock(PauseLock_);
    Terminated_.store(true, std::memory_order_release);
  }
  PauseWake_.notify_all();
}

void TThread::Wake() {
  {
    std::lock_guard lock(PauseLock_);
    Woken_ = true;
  }
  PauseWake_.notify_all();
}

void TThread::WaitFor() {
  if (!Started_ || Joined_) return;
  pthread_join(Thread_, nullptr);
  Joined_ = true;
}

void TThread::Pause(std::chrono::milliseconds Time) {
  std::unique_lock lock(PauseLock_);
  PauseWake_.wait_for(lock, Time, [this] { return Terminated(); });
}

void TThread::Sleep() {
  std::unique_lock lock(PauseLock_);
  Sleeping_.store(!Woken_ && !Terminated(), std::memory_order_release);
  PauseWake_.wait(lock, [this] { return Woken_ || Terminated(); });
  Sleeping_.store(false, std::memory_order_release);
  Woken_ = false;
}

void TThread::Sleep(std::chrono::milliseconds Limit) {
  std::unique_lock lock(PauseLock_);
  PauseWake_.wait_for(lock, Limit, [this] { return Woken_ || Terminated(); });
  Woken_ = false;
}

std::size_t TThread::StackUsed() const {
  if (Memory_ == nullptr) return 0;
  const unsigned char* stack = Memory_ + GuardSize_;
  std::size_t untouched = 0;
  while (untouched < StackSize_ && stack[untouched] == StackPaint) ++untouched;
  return StackSize_ - untouched;
}
