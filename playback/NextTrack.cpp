// NextTrack.cpp: the next entry prepared before the current track ends, so that it follows
// without a gap. Shortly before the end the monitor queues the next entry on the sound library,
// which starts it at the frame after the current track's last one; once the current track has
// been heard to its end, the playing state moves over to the queued one.
#include <string>

#include "playback/PlayerInternal.h"
#include "plugin/core/FmodLibrary.h"
#include "plugin/core/PlayerState.h"

namespace {

// The queued entry (guarded by PlayerLock). Generation and FileName are kept after a failed
// attempt too, so that an entry that cannot be opened is not tried again on every pass.
struct TQueued {
  FMOD_SOUND* Sound = nullptr;
  FMOD_CHANNEL* Channel = nullptr;
  std::int32_t Index = -1;
  std::string FileName;
  std::uint64_t Generation = 0;
  std::uint32_t LengthMs = 0;  // the queued sound's own length, 0 when unknown
};
TQueued Queued;

// Where the queued file is in the playlist now (edits may have moved it), or -1. PlayerLock
// held.
std::int32_t QueuedIndexLocked() {
  const auto isQueued = [](const TPlaylistEntry& Entry) {
    return Entry.Path + Entry.FileName == Queued.FileName;
  };
  const auto count = static_cast<std::int32_t>(Playlist.size());
  if (Queued.Index >= 0 && Queued.Index < count &&
      isQueued(Playlist[static_cast<std::size_t>(Queued.Index)])) {
    return Queued.Index;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    if (isQueued(Playlist[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

}  // namespace

FMOD_SOUND* TakeQueuedLocked() {
  FMOD_SOUND* sound = Queued.Sound;
  Queued = TQueued{};
  return sound;
}

FMOD_CHANNEL* QueuedChannel() {
  std::lock_guard lock(PlayerLock);
  return Queued.Channel;
}

void PlayerQueueNext(std::uint64_t Generation) {
  std::string fileName;
  FMOD_SYSTEM* system = nullptr;
  FMOD_CHANNEL* channel = nullptr;
  FMOD_SOUND* stale = nullptr;
  std::int32_t loudness = FMOD_LOUDNESS_OFF;
  {
    std::lock_guard lock(PlayerLock);
    if (Generation != PlayerGeneration || !Playing || Playlist.empty()) return;
    // When nothing follows (the end of a list played once) nothing is queued: FileName "".
    const std::int32_t index = PlayerNextIndexLocked();
    if (index >= 0) {
      const TPlaylistEntry& entry = Playlist[static_cast<std::size_t>(index)];
      fileName = entry.Path + entry.FileName;
      loudness = LoudnessModeLocked(static_cast<std::size_t>(index));
    }
    if (Queued.Generation == Generation && Queued.FileName == fileName) return;  // tried
    stale = TakeQueuedLocked();  // the list or the mode changed under it
    Queued.Index = index;
    Queued.FileName = fileName;
    Queued.Generation = Generation;
    system = FmodSystem;
    channel = FmodChannel;
  }
  if (stale != nullptr) Fmod().FMOD_Sound_Release(stale);
  if (fileName.empty()) return;
  Fmod().FMOD_System_SetLoudness(system, loudness);

  // An entry that cannot be opened or queued is met again at the end of the track, and passed
  // over there like any entry that fails to open.
  FMOD_SOUND* sound = nullptr;
  if (Fmod().FMOD_System_CreateSound(system, fileName.c_str(), FMOD_SOFTWARE, nullptr, &sound) !=
      FMOD_OK) {
    return;
  }
  std::uint32_t length = 0;
  Fmod().FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
  FMOD_CHANNEL* next = nullptr;
  const FMOD_RESULT queued = Fmod().FMOD_Channel_QueueSound(channel, sound, &next);
  if (queued == FMOD_OK) {
    std::lock_guard lock(PlayerLock);
    if (Generation == PlayerGeneration && Queued.Generation == Generation &&
        Queued.FileName == fileName && Queued.Sound == nullptr) {
      Queued.Sound = sound;
      Queued.Channel = next;
      Queued.LengthMs = length;
      return;
    }
  }
  Fmod().FMOD_Sound_Release(sound);  // stopped or replaced meanwhile, or not queued
}

bool PromoteQueuedLocked(std::uint64_t Generation, FMOD_SOUND*& Ended,
                         std::optional<TLengthFix>& Fix) {
  if (Queued.Sound == nullptr || Generation != PlayerGeneration || !Playing) return false;
  const std::int32_t index = QueuedIndexLocked();
  if (index < 0) return false;  // taken off the list: the usual start of the next entry
  Ended = FmodSound;
  FmodSound = Queued.Sound;
  FmodChannel = Queued.Channel;
  PlaylistIndex = index;
  PlayingTitle = Playlist[static_cast<std::size_t>(index)].Desc;
  ++PlayerGeneration;
  Fix = TakeRealLengthLocked(index, Queued.FileName, Queued.LengthMs);
  Queued = TQueued{};
  return true;
}
