// PlayerInternal.h: what the engine shares with its monitor thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fmod.h"
#include "playback/PlayerSettings.h"

// The monitor's end of track: when the track of Generation (a PlayerGeneration read under
// PlayerLock) is still the loaded one, Playing is still true and the playlist is not empty,
// moves to the entry that follows in the playback mode and starts it, in one exclusive step
// with the check. An entry that cannot be opened is passed over with a note (no box), and the
// one after it tried, until one plays; when none of the list can, or nothing follows (the end
// in play-once mode), the track stops.
void PlayerPlayNextAfterEnd(std::uint64_t Generation);

// Which entry follows the current one at its end in the playback mode: the one place that
// decides it (asking twice gives the same entry); -1 when nothing follows. PlayerLock held.
std::int32_t PlayerNextIndexLocked();

// The loudness mode of the sound library for entry Index: album gain for an entry played as
// part of an album, that is beside an entry of the same folder in the list. PlayerLock held.
std::int32_t LoudnessModeLocked(std::size_t Index);

// ---- The options in use (PlayerOptions.cpp) --------------------------------------------------

// Reads the options from the registry (PlayerInit, before the audio system exists).
void PlayerLoadOptions();
// Hands the options the audio system keeps to System (PlayerInit, once it exists).
void PlayerUseOptions(FMOD_SYSTEM* System);
// The levelling setting in use. PlayerLock held.
TLoudnessSetting LoudnessSettingLocked();

// A length read from a track that its entry did not hold yet: stored after letting go of
// PlayerLock.
struct TLengthFix {
  std::size_t Index = 0;
  std::string FullName;
  std::uint32_t Time = 0;
};
// Takes Time (the track's own length; 0 when unknown, which changes nothing) into entry Index
// when that entry names FullName and holds another length. PlayerLock held.
std::optional<TLengthFix> TakeRealLengthLocked(std::int32_t Index, const std::string& FullName,
                                               std::uint32_t Time);
// Hands a fix to the playlist's store; PlayerLock free.
void StoreLengthFix(const std::optional<TLengthFix>& Fix);

// ---- The next entry queued for gapless play (NextTrack.cpp) -----------------------------------

// The monitor, shortly before the track of Generation ends: queues the next entry on the sound
// library to follow it without a gap, unless it is queued (or was tried) already. A queued
// entry that is no longer the next one (the playlist changed) is replaced.
void PlayerQueueNext(std::uint64_t Generation);
// At the end of the track of Generation: makes the queued entry the playing one (sound,
// channel, index, title, its length) and hands back the ended sound in Ended, to be released
// after letting go of the lock, with the entry's length to store in Fix; false when nothing is
// queued for it. PlayerLock held.
bool PromoteQueuedLocked(std::uint64_t Generation, FMOD_SOUND*& Ended,
                         std::optional<TLengthFix>& Fix);
// Forgets the queued entry and returns its sound (or null), to be released after letting go
// of the lock, before the current sound. PlayerLock held.
FMOD_SOUND* TakeQueuedLocked();
// The queued entry's channel, or null; takes PlayerLock.
FMOD_CHANNEL* QueuedChannel();
