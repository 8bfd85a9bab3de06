// Player.h: the playback engine: its operations on the playing state. The state and
// PlayerLock, with the rules for holding it, are in plugin/core/PlayerState.h; every operation
// below takes the lock itself, so call them without holding it.
#pragma once

#include <cstdint>
#include <string>

#include "Plugin.h"
#include "fmod.h"
#include "playback/PlayerSettings.h"
#include "playback/PlayMode.h"
#include "plugin/core/PlayerState.h"

// The player window's title record. It is no shared state and PlayerLock does not guard it:
// the engine declares it and never touches it.
extern TFarDialogItemData PlayingTitleData;

// Shows a warning box for a failed sound call (nothing for FMOD_OK) and returns FmodResult.
// Never call it while holding PlayerLock: the box may stay open for a long time.
std::int32_t PlayerError(FMOD_RESULT FmodResult, const std::string& Place);
// PlayerError with the place "PT3" for a length query of Sound, but a failure is shown only
// the first time for that sound (a lasting failure is not repeated on every pass or refresh),
// and not at all when Sound is no longer the loaded one (it was stopped meanwhile).
std::int32_t PlayerLengthError(FMOD_RESULT FmodResult, FMOD_SOUND* Sound);

// Loads the sound library, creates the audio system and starts the monitor thread. Failures
// are shown to the user and never stop the caller.
void PlayerInit();
// Saves the resume point, stops the monitor thread, releases the sound and the audio system,
// unloads the library.
void PlayerDone();

// Makes the entry of Point (found by its file) the current one, without playing it: its next
// start, by Enter or Play, begins at Point's position. With Play it starts at once. Nothing
// happens when the playlist no longer holds the file.
void PlayerResume(const TResumePoint& Point, bool Play);
// Stores the current entry and its position (that of a track loaded, playing or paused, else
// the restored one) in the registry, and the history of what was heard when it changed.
void PlayerSaveResumePoint();

// Releases the current sound (which ends its playback); Playing becomes false.
void PlayerStop();
// DoPlay true: play the entry at PlaylistIndex. False: switch to it only while playing, else
// only take its title.
void PlayerPlay(bool DoPlay);
// Makes entry Index the current one as the user's choice, before PlayerPlay starts it: a move
// to the next track that the monitor has not finished yet is void, so it cannot overtake the
// choice.
void PlayerChoose(std::int32_t Index);

// Where the engine keeps a length it read from a track: once a track is opened to play, its
// real length replaces the one its entry held (a playlist file may give a stale one) and is
// handed to Store with the entry's index and file, with PlayerLock free. Set by the plugin.
using TLengthStore = void (*)(std::size_t Index, const std::string& FullName, std::uint32_t Time);
void PlayerSetLengthStore(TLengthStore Store) noexcept;
void PlayerPauseUnpause();
// Seek 10 s back or forward; only while playing.
void PlayerPlayRewnd();
void PlayerPlayFForw();
// Seek to PercentPosition (0 to 100) of the sound's length; only while playing.
void PlayerSetPos(long double PercentPosition);
// Previous entry of the playlist ring; the next entry as the user asks for it in the playback
// mode (NextEntryIndex with TAdvance::User: the list's next, or the shuffle's). In shuffle,
// Previous goes back through the tracks heard (kept across restarts), and Next, like the end
// of a track, goes forward again through them before a new entry is drawn.
void PlayerPlayPrev();
void PlayerPlayNext();

// The playback mode: what follows the end of a track. PlayerInit reads it from the registry;
// a change is stored there at once (so never call these holding PlayerLock).
TPlayMode PlayerGetMode();
void PlayerSetMode(TPlayMode Mode);
// Moves to the next mode (repeat all, repeat one, play once, shuffle, and round) and returns
// it. This is what every "change the mode" key calls.
TPlayMode PlayerCycleMode();
// The player's volume as 0 to 100, kept across tracks and restarts, and one step up or down
// (which also sets it on the playing track and stores it).
std::int32_t PlayerGetVolume();
void PlayerSetVolumeMore();
void PlayerSetVolumeLess();
// Moves the player's volume by Step points (kept within 0 to the maximum, and stored).
void PlayerStepVolume(std::int32_t Step);
std::int32_t PlayerGetMaxVolume();

// The options of the configuration dialog as the engine uses them (PlayerInit reads them).
// A change of levelling or its pre-amplification takes effect from the next track on; every
// option is stored at once (so never call these holding PlayerLock).
TPlayerOptions PlayerGetOptions();
void PlayerSetOptions(const TPlayerOptions& Options);
// How many points one press of a volume key of the panels moves the volume.
std::int32_t PlayerVolumeKeyStep();
