// SettingCheck.cpp: the range check of stored numbers and its notes.
#include "playback/SettingCheck.h"

#include <mutex>
#include <set>
#include <string>

#include "playback/PlaybackMessages.h"
#include "playback/StatusNotice.h"
#include "trace/Trace.h"

namespace {

// NotedLock guards Noted, the names whose bad value was noted in this run; a leaf lock.
std::mutex NotedLock;
std::set<std::string> Noted;

// Only the first Mark is replaced. A Text without it comes back unchanged, so a message may leave
// a placeholder out and an empty message stays empty.
std::string Replace(std::string Text, std::string_view Mark, const std::string& By) {
  if (const std::size_t at = Text.find(Mark); at != std::string::npos) {
    Text.replace(at, Mark.size(), By);
  }
  return Text;
}

}  // namespace

// The cast to 32 bits has to come before the widening: 0xFFFFFFFB gives -5, while widening it
// directly would give 4294967291.
std::int64_t SignedSetting(std::uint32_t Stored) { return static_cast<std::int32_t>(Stored); }

std::int64_t CheckedSetting(const char* Name, std::int64_t Value, std::int64_t Low,
                            std::int64_t High, std::int64_t Fallback) {
  if (Value >= Low && Value <= High) return Value;
  {
    // The lock ends with this block, before the trace and the notice are called, which keeps it a
    // leaf lock. The set holds names only, so a second bad value under the same Name falls back
    // silently even when it differs.
    std::lock_guard lock(NotedLock);
    if (!Noted.insert(Name).second) return Fallback;
  }
  TraceLog(std::string("Stored value ") + Name + " = " + std::to_string(Value) +
               " is out of range (" + std::to_string(Low) + " to " + std::to_string(High) + "); " +
               std::to_string(Fallback) + " is used",
           trDebugNoHeader, "", 128);
  std::string note = Replace(GetMsg(MsgBadSetting), "%1", Name);
  note = Replace(Replace(note, "%2", std::to_string(Value)), "%3", std::to_string(Fallback));
  if (!note.empty()) QueueStatusNotice({note}, std::chrono::seconds(10));
  return Fallback;
}

void ForgetBadSettings() {
  std::lock_guard lock(NotedLock);
  Noted.clear();
}
