// Player.h: the playing state and the start and end of the playback engine.
#pragma once

#include <mutex>
#include <string>

#include "fmod.h"

class TPlayerThread;  // the playback monitor thread

// PlayerLock guards the playing state below AND the playlist (Playlist, PlaylistIndex in
// playlist/Playlist.h). It is held for short steps only: copy or change the values, then
// unlock. It is never held while the host or the sound system is called.
extern std::mutex PlayerLock;

extern FMOD_SYSTEM* FmodSystem;    // the one audio system; null before PlayerInit
extern FMOD_SOUND* FmodSound;      // the loaded track, or null
extern FMOD_CHANNEL* FmodChannel;  // the channel of FmodSound, or null
extern bool Playing;               // a track is loaded (playing or paused)
extern std::string PlayingTitle;   // title of the loaded track
extern TPlayerThread* PlayerThread;  // the monitor thread, or null

// Creates the audio system and starts the monitor thread. Failures are shown to the user and
// never stop the caller.
void PlayerInit();
// Stops the monitor thread and releases the sound and the audio system.
void PlayerDone();
