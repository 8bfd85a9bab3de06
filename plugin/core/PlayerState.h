// PlayerState.h: the state the plugin's threads share, PlayerLock that guards it, and the rules
// for holding that lock.
//
// The playlist (playlist/) and the playback engine (playback/) both work on this state and
// neither sees the other's code: the playlist edits the list, the engine plays from it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "fmod.h"

class TPlayerThread;  // the playback monitor thread (playback/PlayerThread.h)

// PlayerLock guards every variable below.
//
// Who holds it: any thread of the plugin, for short steps only. The host's main thread (in the
// entry points and the player window's dialog procedure), the monitor thread (every pass) and
// the player window's refresh thread (DM_REFRESH runs the dialog procedure there) and the
// remote server's thread (plugin/RemoteCommands.cpp, through the engine) and the D-Bus thread
// (plugin/MprisPlayer.cpp, through the engine) all take it.
// A step copies what it needs or changes the state, and lets go; a change that belongs
// together (a move of PlaylistIndex with the start it chooses, the removal of entries with the
// index that follows them) is one step, so that no thread ever sees half of it.
//
// Never while holding it:
//   - call a host service (StartupInfo): a message box or menu waits for the user, and
//     DialogEx, SendDlgMessage and DefDlgProc run the dialog procedure, which takes the lock;
//   - call the sound library (Fmod()): opening a file or an output may take long;
//   - use the registry (LoadPlaylist, SavePlaylist) or write the trace (TraceLog, which reads
//     the registry and writes a file);
//   - wait for a thread (TThread::WaitFor): the thread may be waiting for this lock;
//   - call an operation of the engine (playback/Player.h) or anything else that takes the
//     lock itself: it is not re-entrant.
// So PlayerLock is the innermost lock of the plugin: no other lock is taken while it is held.
//
// The engine keeps more values under this lock, private to it: whether the audio system is
// initialised, the sound whose length error was last shown, the playback mode with its shuffle
// round and the history of what was heard, the note waiting for the status line
// (playback/Player.cpp), and the entry queued to follow the playing one (playback/NextTrack.cpp).
extern std::mutex PlayerLock;

// ---- The playlist -----------------------------------------------------------------------------

struct TPlaylistEntry {
  std::string Path;         // folder of the file, ending in '/'
  std::string FileName;     // name of the file inside Path
  std::string Desc;         // title shown in the panel
  std::uint32_t Time;       // length in milliseconds
  bool Unplayable = false;  // the sound system could not open it when it was added (not stored)
};

// The playlist in play order and the index of the current entry (-1: none).
extern std::vector<TPlaylistEntry> Playlist;
extern std::int32_t PlaylistIndex;

// ---- The playing state ------------------------------------------------------------------------

// How the current entry stands: its track sounds, is paused (or waits to be resumed from a
// saved position), or is stopped.
enum class TPlayerState { Stopped, Sounding, Paused };

extern FMOD_SYSTEM* FmodSystem;      // the one audio system; null before PlayerInit
extern FMOD_SOUND* FmodSound;        // the loaded track, or null
extern FMOD_CHANNEL* FmodChannel;    // the channel last started; never cleared by a stop
extern bool Playing;                 // a track was started (it may be paused or just ended)
extern bool TrackPaused;             // the started track is paused (only with Playing)
extern std::string PlayingTitle;     // Desc of the current entry, as PlayerPlay last set it
extern TPlayerThread* PlayerThread;  // the monitor thread, or null
// The player window is open over the panels: the status line below them stays in sight.
extern bool PlayerWindowOverPanels;

// Wakes the monitor thread, which sleeps while nothing plays, for a pass: the status line may
// have to show a change. Whoever changes the playlist calls it after the change, with
// PlayerLock free; the engine's operations call it themselves. Defined by the engine
// (playback/Player.cpp).
void PlayerWakeMonitor();

// The engine's change notifier: a non-blocking eventfd that the engine writes whenever the
// monitor is woken (a start, stop, pause, seek, move or playlist edit) and after a change of
// the volume or the playback mode, so that a listener outside the plugin's threads (the D-Bus thread) can sleep in
// poll() until something may have changed and read the count away. -1 before PlayerInit and
// after PlayerDone. Defined by the engine (playback/Player.cpp).
int PlayerChangeFd();

// The resume point brought back at start-up: the entry holding File begins at PositionMs when
// it next starts; any start uses it up (File "": none). Written by the engine.
struct TResumeStart {
  std::string File;  // path and name
  std::uint32_t PositionMs = 0;
};
extern TResumeStart ResumeStart;

// Whether the resume point waits for entry Index: the entry holds its file (edits of the list
// move entries, and the point goes with its file). PlayerLock held.
bool ResumeWaitsAtLocked(std::int32_t Index);

// How the current entry is shown (the playlist panel's mark, the status line): a started track
// sounds or is paused; an entry whose resume point waits with a position to go on from shows as
// paused there; anything else is stopped. The one place that decides it. PlayerLock held.
TPlayerState CurrentEntryStateLocked();

// Counts the changes of the loaded sound (every stop and every start) and every choice of an
// entry by the user. A step that let go of the lock (to call the sound library, or to show a
// box) finds out by it whether another thread changed the track meanwhile; the later change
// wins.
extern std::uint64_t PlayerGeneration;

// Wakes the monitor thread, which sleeps while nothing plays, for a pass: the status line may
// have to show a change. Takes PlayerLock. The engine's operations call it themselves; the
// playlist calls it after an edit. Defined by the engine (playback/Player.cpp).
void PlayerWakeMonitor();
