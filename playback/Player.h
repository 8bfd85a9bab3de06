// Player.h: the playback engine: the playing state and the fifteen operations on it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "Plugin.h"
#include "fmod.h"

class TPlayerThread;  // the playback monitor thread (playback/PlayerThread.h)

// PlayerLock guards the playing state below AND the playlist (Playlist, PlaylistIndex in
// playlist/Playlist.h). It is held for short steps only: copy or change the values, then
// unlock. It is never held while the host or the sound system is called, and the operations
// below take it themselves: call them without holding it.
extern std::mutex PlayerLock;

extern FMOD_SYSTEM* FmodSystem;    // the one audio system; null before PlayerInit
extern FMOD_SOUND* FmodSound;      // the loaded track, or null
extern FMOD_CHANNEL* FmodChannel;  // the channel last started; never cleared by a stop
extern bool Playing;               // a track was started (it may be paused or just ended)
extern std::string PlayingTitle;   // Desc of the current entry, as PlayerPlay last set it
extern TFarDialogItemData PlayingTitleData;  // the player window's title record
extern TPlayerThread* PlayerThread;  // the monitor thread, or null

// Shows a warning box for a failed sound call (nothing for FMOD_OK) and returns FmodResult.
// Never call it while holding PlayerLock: the box may stay open for a long time.
std::int32_t PlayerError(FMOD_RESULT FmodResult, const std::string& Place);
// PlayerError with the place "PT3" for a length query of Sound, but a failure is shown only
// the first time for that sound (a lasting failure is not repeated on every pass or refresh),
// and not at all when Sound is no longer the loaded one (it was stopped meanwhile).
std::int32_t PlayerLengthError(FMOD_RESULT FmodResult, FMOD_SOUND* Sound);

// Wakes the monitor thread, which sleeps while nothing plays, for a pass: the status line may
// have to show a change. The operations below call it themselves.
void PlayerWakeMonitor();

// Loads the sound library, creates the audio system and starts the monitor thread. Failures
// are shown to the user and never stop the caller.
void PlayerInit();
// Stops the monitor thread, releases the sound and the audio system, unloads the library.
void PlayerDone();

// Releases the current sound (which ends its playback); Playing becomes false.
void PlayerStop();
// DoPlay true: play the entry at PlaylistIndex. False: switch to it only while playing, else
// only take its title.
void PlayerPlay(bool DoPlay);
// Makes entry Index the current one as the user's choice, before PlayerPlay starts it: a move
// to the next track that the monitor has not finished yet is void, so it cannot overtake the
// choice.
void PlayerChoose(std::int32_t Index);
void PlayerPauseUnpause();
// Seek 10 s back or forward; only while playing.
void PlayerPlayRewnd();
void PlayerPlayFForw();
// Seek to PercentPosition (0 to 100) of the sound's length; only while playing.
void PlayerSetPos(long double PercentPosition);
// Previous and next entry of the playlist ring.
void PlayerPlayPrev();
void PlayerPlayNext();
// The channel's volume as 0 to 100 (0 without a channel), and one step up or down.
std::int32_t PlayerGetVolume();
void PlayerSetVolumeMore();
void PlayerSetVolumeLess();
std::int32_t PlayerGetMaxVolume();
