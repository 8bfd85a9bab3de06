// Player.cpp: the playback engine's operations on the shared state (plugin/core/PlayerState.h).
//
// Every operation works in short steps under PlayerLock (copy the handles, or change the
// state) and calls the sound system and the host only between them. PlayerGeneration tells a
// step after such a call whether another thread changed the track meanwhile; the later change
// wins and the earlier operation cleans up after itself without a word.
#include "playback/Player.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "playback/PlayHistory.h"
#include "playback/PlaybackMessages.h"
#include "playback/PlayerInternal.h"
#include "playback/PlayerSettings.h"
#include "playback/PlayerTesting.h"
#include "playback/PlayerThread.h"
#include "playback/SettingCheck.h"
#include "playback/StatusNotice.h"
#include "plugin/core/BoxCatcher.h"
#include "plugin/core/FmodLibrary.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Trace.h"

TFarDialogItemData PlayingTitleData{};

namespace {

constexpr std::uint32_t SeekStep = 10000;  // ms, rewind and fast forward
constexpr std::int32_t VolumeStep = 1;
constexpr float VolumeScale = 100.0f;
constexpr std::int32_t MaxVolume = 100;
constexpr std::int32_t Channels = 32;

const FMOD_API* TestApi = nullptr;
bool RunMonitor = true;
std::size_t MonitorStackUsed = 0;
bool LibraryLoaded = false;

// Where a length read from a track is stored (PlayerSetLengthStore); set before any thread
// of the engine runs.
std::atomic<TLengthStore> LengthStore{nullptr};

// The change notifier (PlayerChangeFd): opened by PlayerInit, closed at the end of PlayerDone.
std::atomic<int> ChangeFd{-1};

void TellChange() {
  const int fd = ChangeFd.load();
  const std::uint64_t one = 1;
  if (fd >= 0) [[maybe_unused]]
    ssize_t written = ::write(fd, &one, sizeof one);
}

// The sound whose failed length query was last shown (guarded by PlayerLock).
FMOD_SOUND* LengthErrorShownFor = nullptr;
// FmodSystem has been initialised (guarded by PlayerLock).
bool SystemInitialised = false;
// The player's volume, 0 to MaxVolume: every track starts at it (guarded by PlayerLock).
std::int32_t Volume = DefaultVolume;
// The playback mode and the shuffle's round (guarded by PlayerLock).
TPlayMode PlayMode = TPlayMode::RepeatAll;
TShuffleRound Shuffle;
// What was heard, for the shuffle's Previous and the Next after it, and its count of changes
// when it was last stored (guarded by PlayerLock).
TPlayHistory History;
std::uint64_t HistoryStored = 0;

// Rounds to the nearest integer, halves to the even neighbour, within the range of T.
template <typename T>
T RoundEven(long double Value) {
  if (std::isnan(Value)) return 0;
  const long double rounded = std::nearbyintl(Value);
  if (rounded <= static_cast<long double>(std::numeric_limits<T>::min())) {
    return std::numeric_limits<T>::min();
  }
  if (rounded >= static_cast<long double>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(rounded);
}

// What a stop takes out of the state: the loaded sound and the one queued after it.
struct TTakenSounds {
  FMOD_SOUND* Loaded = nullptr;
  FMOD_SOUND* Queued = nullptr;
};

// Unloads the sounds after the state no longer names them, the queued one first so that it
// never starts; writes PlayerStop's trace records.
void StopTraced(const TTakenSounds& Sounds) {
  TraceLog("", trFunctionEnter, "PlayerStop", 128);
  if (Sounds.Queued != nullptr) Fmod().FMOD_Sound_Release(Sounds.Queued);
  if (Sounds.Loaded != nullptr) Fmod().FMOD_Sound_Release(Sounds.Loaded);
  TraceLog("", trFunctionLeave, "PlayerStop", 128);
}

// The state step of a stop: takes the sounds out of the state. PlayerLock held.
TTakenSounds TakeSoundLocked() {
  TTakenSounds taken{FmodSound, TakeQueuedLocked()};
  FmodSound = nullptr;
  Playing = false;
  TrackPaused = false;
  ++PlayerGeneration;
  return taken;
}

// Whether System can play. A system that could not open an output at start (no sound server
// yet) is initialised again here, without a box: its failure was shown once at start. A nil
// system counts as ready; the calls on it report it as ever.
bool SystemReady(FMOD_SYSTEM* System) {
  {
    std::lock_guard lock(PlayerLock);
    if (SystemInitialised || System == nullptr) return true;
  }
  const FMOD_RESULT result = Fmod().FMOD_System_Init(System, Channels, FMOD_INIT_NORMAL, nullptr);
  bool ready = false;
  {
    std::lock_guard lock(PlayerLock);
    if (result == FMOD_OK || result == FMOD_ERR_INITIALIZED) SystemInitialised = true;
    ready = SystemInitialised;
  }
  if (!ready) TraceLog("Sound system still without an output", trDebugNoHeader, "", 128);
  return ready;
}

// The text of Msg in the user's language, English when the language file has none.
const char* TextOr(TFarMsg Msg, const char* English) {
  const char* text = GetMsg(Msg);
  return text[0] != '\0' ? text : English;
}

// The sound library reports every name that leads to no file as "does not exist". Where the
// system knows better (a loop of links, a name too long), this says what happened; null
// where the library's own text is right.
const char* MissingFileReason(const std::string& FileName) {
  struct stat info {};
  if (::stat(FileName.c_str(), &info) == 0) return nullptr;
  switch (errno) {
    case ELOOP: return TextOr(MsgNameLoops, "The name leads into a loop of symbolic links.");
    case ENAMETOOLONG: return TextOr(MsgNameTooLong, "The file name is too long.");
    case ENOTDIR: return TextOr(MsgPathNotFolder, "A part of the path is not a folder.");
    default: return nullptr;
  }
}

// The sound library's description of Result in the user's language (the library's own English
// when the language file has none).
std::string ErrorDescription(FMOD_RESULT Result) {
  const auto code = static_cast<std::int32_t>(Result);
  if (code < 0 || code >= FMOD_RESULT_COUNT) return FMOD_ErrorString(Result);
  return TextOr(static_cast<TFarMsg>(MsgFmodErrorFirst + code), FMOD_ErrorString(Result));
}

// The box of PlayerError with Description below the code and place.
std::int32_t ShowError(FMOD_RESULT FmodResult, const std::string& Place,
                       const std::string& Description) {
  const auto code = static_cast<std::int32_t>(FmodResult);
  char text[64];
  std::snprintf(text, sizeof text, "FMODResult: %d, Place: ", code);
  TraceLog(text + Place, trFunctionEnter, "PlayerError", 64);
  if (FmodResult != FMOD_OK) {
    std::snprintf(text, sizeof text, "FMOD error! (%d) [", code);
    const std::string line = text + Place + "]";
    const auto show = [line, Description] {
      const char* items[] = {LongTitleText(), line.c_str(), Description.c_str()};
      if (StartupInfo.Message != nullptr) {
        StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_WARNING | FMSG_MB_OK, "PanelCantMove",
                            items, 3, 0);
      }
    };
    if (!CatchBox(show, {line, Description})) show();
  }
  TraceLog("", trFunctionLeave, "PlayerError", 64);
  return code;
}

// PlayerError for a failed open of FileName.
std::int32_t OpenError(FMOD_RESULT FmodResult, const std::string& FileName) {
  const char* reason = FmodResult == FMOD_ERR_FILE_NOTFOUND ? MissingFileReason(FileName) : nullptr;
  return ShowError(FmodResult, "PP1|" + FileName,
                   reason != nullptr ? reason : ErrorDescription(FmodResult));
}

// The start position of entry Index, which is starting now: a pending resume point is used
// up by any start. PlayerLock held.
std::uint32_t TakeStartPositionLocked(std::int32_t Index) {
  const std::uint32_t position = ResumeWaitsAtLocked(Index) ? ResumeStart.PositionMs : 0;
  ResumeStart = {};
  return position;
}

// A channel started paused goes on from StartMs at Volume: the track is never heard at another
// level or place first.
void BeginChannel(FMOD_CHANNEL* Channel, std::uint32_t StartMs, std::int32_t Level) {
  if (StartMs > 0) Fmod().FMOD_Channel_SetPosition(Channel, StartMs, FMOD_TIMEUNIT_MS);
  Fmod().FMOD_Channel_SetVolume(Channel, static_cast<float>(Level) / VolumeScale);
  Fmod().FMOD_Channel_SetPaused(Channel, 0);
}

enum class TMove { None, Previous, Next, NextAfterEnd, Skip };

// What choosing an entry came to.
enum class TChoice {
  Void,   // nothing to do: another thread changed the track meanwhile, or only the title moved
  Start,  // an entry is to be opened
  Stop,   // nothing follows (the end of the list in PlayOnce): the track was stopped
  None,   // every entry of the list failed to open: the track was stopped
};

// What a start needs, taken from the state in the step that chose the entry.
struct TStart {
  std::int32_t Index = -1;
  std::string FileName;
  FMOD_SYSTEM* System = nullptr;
  TTakenSounds OldSounds;
  std::uint64_t Generation = 0;
  std::int32_t Loudness = FMOD_LOUDNESS_OFF;
  std::uint32_t StartMs = 0;
};

// The entries a run of skips has tried to open; it ends the run when every entry failed.
using TTried = std::vector<bool>;

// The entry Move leads to; -1 when nothing follows. PlayerLock held.
std::int32_t MovedIndexLocked(TMove Move) {
  const auto count = static_cast<std::int32_t>(Playlist.size());
  const std::int32_t listPrevious = PlaylistIndex <= 0 ? count - 1 : PlaylistIndex - 1;
  // The shuffle goes back through what was heard, and forward again through it before it draws
  // a new entry; an entry that cannot be opened is passed over with a new one.
  const bool shuffled = PlayMode == TPlayMode::Shuffle;
  if (shuffled && Move == TMove::Previous)
    return History.Back(Playlist, PlaylistIndex, listPrevious);
  if (shuffled && (Move == TMove::Next || Move == TMove::NextAfterEnd)) {
    if (const std::int32_t ahead = History.Ahead(Playlist); ahead >= 0) return ahead;
  }
  switch (Move) {
    case TMove::None: return PlaylistIndex;
    case TMove::Previous: return listPrevious;
    case TMove::Next: break;
    case TMove::NextAfterEnd:
      return NextEntryIndex(PlayMode, PlaylistIndex, count, TAdvance::EndOfTrack, Shuffle);
    case TMove::Skip:
      return NextEntryIndex(PlayMode, PlaylistIndex, count, TAdvance::Skip, Shuffle);
  }
  return NextEntryIndex(PlayMode, PlaylistIndex, count, TAdvance::User, Shuffle);
}

// The next entry of a run of skips that has not been tried: -1 when nothing follows, -2 when
// every entry has been tried. PlayerLock held.
std::int32_t UntriedIndexLocked(TTried& Tried) {
  Tried.resize(Playlist.size());
  if (std::find(Tried.begin(), Tried.end(), false) == Tried.end()) return -2;
  // A shuffle may begin a new round with tried entries first; every round has them all.
  for (std::size_t turn = 0; turn <= 2 * Tried.size(); ++turn) {
    const std::int32_t index = MovedIndexLocked(TMove::Skip);
    if (index < 0 || !Tried[static_cast<std::size_t>(index)]) return index;
    PlaylistIndex = index;
    if (PlayMode == TPlayMode::Shuffle)
      Shuffle.Chosen(index, static_cast<std::int32_t>(Tried.size()));
  }
  return -2;
}

// The exclusive step of a start: moves PlaylistIndex, takes the title and, when a start
// follows, the old sounds out of the state (into Start.OldSounds, for the caller to release).
// Generation matters for NextAfterEnd and Skip; Tried for Skip only.
TChoice ChooseLocked(bool DoPlay, TMove Move, std::uint64_t Generation, TTried* Tried,
                     TStart& Start) {
  const bool automatic = Move == TMove::NextAfterEnd || Move == TMove::Skip;
  if (automatic && Generation != PlayerGeneration) return TChoice::Void;
  if (Move == TMove::NextAfterEnd && (!Playing || Playlist.empty())) return TChoice::Void;
  const std::int32_t index =
      Move == TMove::Skip && Tried != nullptr ? UntriedIndexLocked(*Tried) : MovedIndexLocked(Move);
  if (index < 0 && automatic) {
    Start.OldSounds = TakeSoundLocked();
    return index == -1 ? TChoice::Stop : TChoice::None;
  }
  const auto last = static_cast<std::int64_t>(Playlist.size()) - 1;
  PlaylistIndex = index < 0 || index > last ? 0 : index;
  if (Playlist.empty()) {
    PlayingTitle.clear();
    return TChoice::Void;
  }
  const TPlaylistEntry& entry = Playlist[static_cast<std::size_t>(PlaylistIndex)];
  PlayingTitle = entry.Desc;
  if (!Playing && !DoPlay && !automatic) return TChoice::Void;
  if (PlayMode == TPlayMode::Shuffle)
    Shuffle.Chosen(PlaylistIndex, static_cast<std::int32_t>(last + 1));
  if (Tried != nullptr) {
    Tried->resize(Playlist.size());
    (*Tried)[static_cast<std::size_t>(PlaylistIndex)] = true;
  }
  Start.Index = PlaylistIndex;
  Start.FileName = entry.Path + entry.FileName;
  Start.System = FmodSystem;
  Start.OldSounds = TakeSoundLocked();
  Start.Generation = PlayerGeneration;
  Start.Loudness = LoudnessModeLocked(static_cast<std::size_t>(PlaylistIndex));
  Start.StartMs = TakeStartPositionLocked(PlaylistIndex);
  return TChoice::Start;
}

TChoice Choose(bool DoPlay, TMove Move, std::uint64_t Generation, TTried* Tried, TStart& Start) {
  std::lock_guard lock(PlayerLock);
  return ChooseLocked(DoPlay, Move, Generation, Tried, Start);
}

// Gives the entry of Start the length of its sound, which plays now, and stores it.
void TakeRealLength(const TStart& Start, FMOD_SOUND* Sound) {
  std::uint32_t length = 0;
  Fmod().FMOD_Sound_GetLength(Sound, &length, FMOD_TIMEUNIT_MS);
  std::optional<TLengthFix> fix;
  {
    std::lock_guard lock(PlayerLock);
    if (Start.Generation == PlayerGeneration)
      fix = TakeRealLengthLocked(Start.Index, Start.FileName, length);
  }
  StoreLengthFix(fix);
}

// Opens and plays the chosen entry. A file that cannot be opened is shown in a box, or with
// Quiet only reported by the result false (Result says why) while the start is still current.
bool OpenAndPlay(const TStart& Start, bool Quiet, FMOD_RESULT& Result) {
  Result = FMOD_OK;
  if (!SystemReady(Start.System)) return true;
  Fmod().FMOD_System_SetLoudness(Start.System, Start.Loudness);
  FMOD_SOUND* sound = nullptr;
  Result = Fmod().FMOD_System_CreateSound(Start.System, Start.FileName.c_str(), FMOD_SOFTWARE,
                                          nullptr, &sound);
  bool current = false;
  {
    std::lock_guard lock(PlayerLock);
    current = Start.Generation == PlayerGeneration;
    if (current) FmodSound = sound;
  }
  if (!current) {  // stopped or replaced meanwhile: this start is void
    if (sound != nullptr) Fmod().FMOD_Sound_Release(sound);
    return true;
  }
  if (Quiet && Result != FMOD_OK) return false;
  if (OpenError(Result, Start.FileName) != FMOD_OK) return true;

  FMOD_CHANNEL* channel = nullptr;
  const FMOD_RESULT played =
      Fmod().FMOD_System_PlaySound(Start.System, FMOD_CHANNEL_FREE, sound, 1, &channel);
  std::int32_t volume = 0;
  {
    std::lock_guard lock(PlayerLock);
    current = Start.Generation == PlayerGeneration;
    if (current) {
      FmodChannel = channel;
      Playing = played == FMOD_OK;
      if (Playing) History.Heard(Playlist, PlaylistIndex);
    }
    volume = Volume;  // read after the channel is known: a later step sets the channel itself
  }
  // A newer stop or start has released this sound, and with it the channel.
  if (current && PlayerError(played, "PP2") == FMOD_OK) {
    BeginChannel(channel, Start.StartMs, volume);
    TakeRealLength(Start, sound);  // once the track sounds: a registry write may wait
  }
  return true;
}

// PlayerPlay after an optional move of PlaylistIndex made by the user, the move done in the
// same exclusive step as the rest of the choice. A file that cannot be opened is shown in a
// box.
void PlayEntry(bool DoPlay, TMove Move) {
  TStart start;
  if (Choose(DoPlay, Move, 0, nullptr, start) == TChoice::Start) {
    StopTraced(start.OldSounds);
    FMOD_RESULT result = FMOD_OK;
    OpenAndPlay(start, false, result);
  }
  PlayerWakeMonitor();
}

// A note for the status line, shown for a few seconds in place of the title once the notes
// before it have been seen.
void SetNote(TStatusNote Note) {
  TraceLog(Note.Text, trDebugNoHeader, "", 128);
  QueueStatusNotice(std::move(Note), std::chrono::seconds(3));
}

// "NAME cannot be played (REASON); ...": the message's "%1" is the file's name, "%2" the
// reason (put after the text when the message has no place for it). The name is the part a
// line too short for the note shortens.
TStatusNote SkippedNote(FMOD_RESULT Result, const std::string& FileName) {
  TStatusNote note;
  note.Text = GetMsg(MsgSkippedEntry);
  const std::string reason = ErrorDescription(Result);
  if (const std::size_t at = note.Text.find("%2"); at != std::string::npos) {
    note.Text.replace(at, 2, reason);
  } else {
    note.Text += " (" + reason + ")";
  }
  const std::size_t slash = FileName.rfind('/');
  const std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  if (const std::size_t at = note.Text.find("%1"); at != std::string::npos) {
    note.Text.replace(at, 2, name);
    note.NameAt = at;
    note.NameLength = name.size();
  }
  return note;
}

// The start of the entry that follows the track of Generation at its end: an entry that
// cannot be opened is passed over with a note (no box), and the one after it tried, until one
// plays; when none of the list can, or nothing follows, the track stops.
void StartAfterEnd(std::uint64_t Generation) {
  TTried tried;
  TMove move = TMove::NextAfterEnd;
  for (;;) {
    TStart start;
    const TChoice choice = Choose(false, move, Generation, &tried, start);
    if (choice == TChoice::Void) return;
    StopTraced(start.OldSounds);
    if (choice == TChoice::None) {  // in place of the notes of the entries passed over
      TraceLog(GetMsg(MsgNothingPlayable), trDebugNoHeader, "", 128);
      ReplaceStatusNotices(GetMsg(MsgNothingPlayable), std::chrono::seconds(3));
    }
    if (choice != TChoice::Start) return;
    FMOD_RESULT result = FMOD_OK;
    if (OpenAndPlay(start, true, result)) return;
    SetNote(SkippedNote(result, start.FileName));
    move = TMove::Skip;
    Generation = start.Generation;
  }
}

FMOD_CHANNEL* CurrentChannel() {
  std::lock_guard lock(PlayerLock);
  return FmodChannel;
}

// The channel and the sound of the track; false when no track is playing.
bool PlayingHandles(FMOD_CHANNEL*& Channel, FMOD_SOUND*& Sound) {
  std::lock_guard lock(PlayerLock);
  Channel = FmodChannel;
  Sound = FmodSound;
  return Playing;
}

// Moves the player's volume by Step within 0 to MaxVolume, sets it on the playing channel and
// keeps it for the next start.
void ChangeVolume(std::int32_t Step) {
  FMOD_CHANNEL* channel = nullptr;
  std::int32_t volume = 0;
  {
    std::lock_guard lock(PlayerLock);
    Volume = std::clamp(Volume + Step, 0, MaxVolume);
    volume = Volume;
    channel = Playing ? FmodChannel : nullptr;
  }
  const float level = static_cast<float>(volume) / VolumeScale;
  if (channel != nullptr) Fmod().FMOD_Channel_SetVolume(channel, level);
  // The entry queued to follow plays on at the same volume.
  if (FMOD_CHANNEL* queued = QueuedChannel()) Fmod().FMOD_Channel_SetVolume(queued, level);
  PlayerWakeMonitor();  // the status line shows the volume, also while nothing plays
  SaveVolumeSetting(volume);
}

// The entry a resume point names: its saved place when the file is still there, else the
// first entry of that file; -1 when the list no longer holds it. PlayerLock held.
std::int32_t FindResumeEntryLocked(const TResumePoint& Point) {
  const auto named = [&](std::size_t Index) {
    return Playlist[Index].Path + Playlist[Index].FileName == Point.File;
  };
  if (Point.Index >= 0 && static_cast<std::size_t>(Point.Index) < Playlist.size() &&
      named(static_cast<std::size_t>(Point.Index))) {
    return Point.Index;
  }
  for (std::size_t index = 0; index < Playlist.size(); ++index) {
    if (named(index)) return static_cast<std::int32_t>(index);
  }
  return -1;
}

void LoadSoundLibrary() {
  if (TestApi != nullptr) {
    FmodInstall(*TestApi);
    return;
  }
  std::string error;
  LibraryLoaded = FmodLoad(error);
  if (!LibraryLoaded) TraceLog("Sound library not loaded: " + error, trDebugNoHeader, "", 128);
}

void UnloadSoundLibrary() {
  if (LibraryLoaded) {
    FmodUnload();
    LibraryLoaded = false;
  } else {
    FmodUninstall();
  }
}

}  // namespace

std::int32_t LoudnessModeLocked(std::size_t Index) {
  switch (LoudnessSettingLocked()) {
    case TLoudnessSetting::Off: return FMOD_LOUDNESS_OFF;
    case TLoudnessSetting::Track: return FMOD_LOUDNESS_TRACK;
    case TLoudnessSetting::Album: return FMOD_LOUDNESS_ALBUM;
    case TLoudnessSetting::Automatic: break;
  }
  const std::string& folder = Playlist[Index].Path;
  const bool afterSame = Index > 0 && Playlist[Index - 1].Path == folder;
  const bool beforeSame = Index + 1 < Playlist.size() && Playlist[Index + 1].Path == folder;
  return afterSame || beforeSame ? FMOD_LOUDNESS_ALBUM : FMOD_LOUDNESS_TRACK;
}

std::int32_t PlayerError(FMOD_RESULT FmodResult, const std::string& Place) {
  return ShowError(FmodResult, Place, ErrorDescription(FmodResult));
}

std::int32_t PlayerLengthError(FMOD_RESULT FmodResult, FMOD_SOUND* Sound) {
  if (FmodResult != FMOD_OK) {
    std::lock_guard lock(PlayerLock);
    // A sound stopped or replaced since the caller read it fails for that reason alone.
    if (Sound != FmodSound || LengthErrorShownFor == Sound) {
      return static_cast<std::int32_t>(FmodResult);
    }
    LengthErrorShownFor = Sound;
  }
  return PlayerError(FmodResult, "PT3");
}

void PlayerWakeMonitor() {
  {
    std::lock_guard lock(PlayerLock);
    if (PlayerThread != nullptr) PlayerThread->Wake();
  }
  TellChange();
}

int PlayerChangeFd() { return ChangeFd.load(); }

void PlayerInit() {
  TraceLog("", trFunctionEnter, "PlayerInit", 128);
  if (ChangeFd.load() < 0) ChangeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ClearStatusNotices();
  ForgetBadSettings();
  const std::int32_t volume = LoadVolumeSetting();
  const TPlayMode mode = LoadPlayMode();
  TPlayHistory history = LoadPlayHistory();
  {
    std::lock_guard lock(PlayerLock);
    Volume = volume;
    ResumeStart = {};
    PlayMode = mode;
    History = std::move(history);
    HistoryStored = History.Changes();
  }
  PlayerLoadOptions();
  PlayerMonitorReset();
  LoadSoundLibrary();
  FMOD_SYSTEM* system = nullptr;
  const FMOD_RESULT created = Fmod().FMOD_System_Create(&system);
  {
    std::lock_guard lock(PlayerLock);
    FmodSystem = system;
  }
  PlayerError(created, "PI1");
  PlayerUseOptions(system);
  const FMOD_RESULT initialised =
      Fmod().FMOD_System_Init(system, Channels, FMOD_INIT_NORMAL, nullptr);
  {
    std::lock_guard lock(PlayerLock);
    SystemInitialised = initialised == FMOD_OK;
  }
  PlayerError(initialised, "PI2");
  if (RunMonitor) {
    auto* thread = new TPlayerThread(PLUGIN_HANDLE);
    std::lock_guard lock(PlayerLock);
    PlayerThread = thread;
  }
  TraceLog("", trFunctionLeave, "PlayerInit", 128);
}

void PlayerDone() {
  TraceLog("", trFunctionEnter, "PlayerDone", 128);
  TPlayerThread* thread = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    thread = PlayerThread;
    PlayerThread = nullptr;
  }
  PlayerSaveResumePoint();
  if (thread != nullptr) {
    // The monitor may be waiting in an error box; no lock is held while waiting for it.
    thread->Terminate();
    thread->WaitFor();
    MonitorStackUsed = thread->StackUsed();
    char text[96];
    std::snprintf(text, sizeof text, "PlayerThread stack used: %zu of %zu bytes", MonitorStackUsed,
                  thread->StackSize());
    TraceLog(text, trDebugNoHeader, "", 32);
    delete thread;
  }
  PlayerMonitorReset();
  TTakenSounds sounds;
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    sounds = TTakenSounds{FmodSound, TakeQueuedLocked()};
    FmodSound = nullptr;
    ++PlayerGeneration;
    system = FmodSystem;
  }
  if (sounds.Queued != nullptr) Fmod().FMOD_Sound_Release(sounds.Queued);
  if (sounds.Loaded != nullptr) Fmod().FMOD_Sound_Release(sounds.Loaded);
  if (system != nullptr) {  // a system never created has nothing to close
    PlayerError(Fmod().FMOD_System_Close(system), "PD1");
    PlayerError(Fmod().FMOD_System_Release(system), "PD1");
  }
  {
    std::lock_guard lock(PlayerLock);
    FmodSystem = nullptr;
    SystemInitialised = false;
    LengthErrorShownFor = nullptr;
  }
  UnloadSoundLibrary();
  ClearStatusNotices();
  if (const int fd = ChangeFd.exchange(-1); fd >= 0) ::close(fd);
  TraceLog("", trFunctionLeave, "PlayerDone", 128);
}

void PlayerResume(const TResumePoint& Point, bool Play) {
  {
    std::lock_guard lock(PlayerLock);
    const std::int32_t index = FindResumeEntryLocked(Point);
    if (index < 0) return;
    PlaylistIndex = index;
    PlayingTitle = Playlist[static_cast<std::size_t>(index)].Desc;
    ResumeStart = {Point.File, Point.PositionMs};
  }
  TraceLog("Resuming " + Point.File + " at " + std::to_string(Point.PositionMs) + " ms",
           trDebugNoHeader, "", 128);
  if (Play) {
    PlayerPlay(true);
  } else {
    PlayerWakeMonitor();  // the status line and the panel's mark show what Play will resume
  }
}

void PlayerSaveResumePoint() {
  TResumePoint point;
  FMOD_CHANNEL* channel = nullptr;
  std::optional<TPlayHistory> history;  // when it changed since it was last stored
  {
    std::lock_guard lock(PlayerLock);
    if (History.Changes() != HistoryStored) {
      history = History;
      HistoryStored = History.Changes();
    }
  }
  if (history) StorePlayHistory(*history);
  {
    std::lock_guard lock(PlayerLock);
    if (PlaylistIndex < 0 || static_cast<std::size_t>(PlaylistIndex) >= Playlist.size()) return;
    const TPlaylistEntry& entry = Playlist[static_cast<std::size_t>(PlaylistIndex)];
    point.File = entry.Path + entry.FileName;
    point.Index = PlaylistIndex;
    channel = Playing ? FmodChannel : nullptr;
    // A resume point restored but not played yet stays as it was.
    if (ResumeWaitsAtLocked(PlaylistIndex)) point.PositionMs = ResumeStart.PositionMs;
  }
  if (channel != nullptr) {
    Fmod().FMOD_Channel_GetPosition(channel, &point.PositionMs, FMOD_TIMEUNIT_MS);
  }
  SaveResumePoint(point);
}

void PlayerStop() {
  TTakenSounds sounds;
  {
    std::lock_guard lock(PlayerLock);
    sounds = TakeSoundLocked();
  }
  StopTraced(sounds);
  PlayerWakeMonitor();
}

void PlayerPlay(bool DoPlay) { PlayEntry(DoPlay, TMove::None); }

void PlayerSetLengthStore(TLengthStore Store) noexcept { LengthStore = Store; }

std::optional<TLengthFix> TakeRealLengthLocked(std::int32_t Index, const std::string& FullName,
                                               std::uint32_t Time) {
  if (Time == 0 || Index < 0 || static_cast<std::size_t>(Index) >= Playlist.size()) return {};
  TPlaylistEntry& entry = Playlist[static_cast<std::size_t>(Index)];
  if (entry.Time == Time || entry.Path + entry.FileName != FullName) return {};
  entry.Time = Time;
  return TLengthFix{static_cast<std::size_t>(Index), FullName, Time};
}

void StoreLengthFix(const std::optional<TLengthFix>& Fix) {
  const TLengthStore store = LengthStore;
  if (!Fix || store == nullptr) return;
  TraceLog(
      "Length of " + Fix->FullName + " taken from the file: " + std::to_string(Fix->Time) + " ms",
      trDebugNoHeader, "", 128);
  store(Fix->Index, Fix->FullName, Fix->Time);
}

void PlayerChoose(std::int32_t Index) {
  {
    std::lock_guard lock(PlayerLock);
    PlaylistIndex = Index;
    ++PlayerGeneration;
  }
  PlayerWakeMonitor();
}

void PlayerPlayNextAfterEnd(std::uint64_t Generation) {
  TTakenSounds ended;
  FMOD_CHANNEL* endedChannel = nullptr;
  FMOD_CHANNEL* followingChannel = nullptr;
  bool followed = false;
  std::optional<TLengthFix> fix;
  {
    std::lock_guard lock(PlayerLock);
    endedChannel = FmodChannel;
    followed = PromoteQueuedLocked(Generation, ended.Loaded, fix);
    followingChannel = FmodChannel;
    if (followed) History.Heard(Playlist, PlaylistIndex);
    if (followed && PlayMode == TPlayMode::Shuffle)
      Shuffle.Chosen(PlaylistIndex, static_cast<std::int32_t>(Playlist.size()));
  }
  if (!followed) {
    StartAfterEnd(Generation);
    PlayerWakeMonitor();
    return;
  }
  // A pause given in the ended track's last moments holds for the entry that follows it (the
  // sound library holds it back meanwhile).
  FMOD_BOOL paused = 0;
  Fmod().FMOD_Channel_GetPaused(endedChannel, &paused);
  if (paused != 0) Fmod().FMOD_Channel_SetPaused(followingChannel, 1);
  StopTraced(ended);  // the queued entry plays on already
  StoreLengthFix(fix);
  PlayerWakeMonitor();
}

std::int32_t PlayerNextIndexLocked() { return MovedIndexLocked(TMove::NextAfterEnd); }

void PlayerPauseUnpause() {
  FMOD_CHANNEL* channel = CurrentChannel();
  FMOD_BOOL paused = 0;
  PlayerError(Fmod().FMOD_Channel_GetPaused(channel, &paused), "PPU1");
  const FMOD_RESULT result = Fmod().FMOD_Channel_SetPaused(channel, paused != 0 ? 0 : 1);
  if (result == FMOD_OK) {
    std::lock_guard lock(PlayerLock);
    if (channel == FmodChannel) TrackPaused = Playing && paused == 0;
  }
  PlayerError(result, "PPU2");
  PlayerWakeMonitor();
}

void PlayerPlayRewnd() {
  FMOD_CHANNEL* channel = nullptr;
  FMOD_SOUND* sound = nullptr;
  if (!PlayingHandles(channel, sound)) return;
  std::uint32_t ms = 0;
  Fmod().FMOD_Channel_GetPosition(channel, &ms, FMOD_TIMEUNIT_MS);
  Fmod().FMOD_Channel_SetPosition(channel, ms >= SeekStep ? ms - SeekStep : 0, FMOD_TIMEUNIT_MS);
  PlayerWakeMonitor();
}

void PlayerPlayFForw() {
  FMOD_CHANNEL* channel = nullptr;
  FMOD_SOUND* sound = nullptr;
  if (!PlayingHandles(channel, sound)) return;
  std::uint32_t ms = 0;
  Fmod().FMOD_Channel_GetPosition(channel, &ms, FMOD_TIMEUNIT_MS);
  Fmod().FMOD_Channel_SetPosition(channel, ms + SeekStep, FMOD_TIMEUNIT_MS);
  PlayerWakeMonitor();
}

void PlayerSetPos(long double PercentPosition) {
  FMOD_CHANNEL* channel = nullptr;
  FMOD_SOUND* sound = nullptr;
  if (!PlayingHandles(channel, sound)) return;
  std::uint32_t ms = 0;
  Fmod().FMOD_Sound_GetLength(sound, &ms, FMOD_TIMEUNIT_MS);
  const long double position = PercentPosition / 100.0L * static_cast<long double>(ms);
  Fmod().FMOD_Channel_SetPosition(channel, RoundEven<std::uint32_t>(position), FMOD_TIMEUNIT_MS);
  PlayerWakeMonitor();
}

void PlayerPlayPrev() { PlayEntry(false, TMove::Previous); }

void PlayerPlayNext() { PlayEntry(false, TMove::Next); }

TPlayMode PlayerGetMode() {
  std::lock_guard lock(PlayerLock);
  return PlayMode;
}

void PlayerSetMode(TPlayMode Mode) {
  {
    std::lock_guard lock(PlayerLock);
    PlayMode = Mode;
  }
  PlayerWakeMonitor();  // the status line shows the mode
  StorePlayMode(Mode);
}

TPlayMode PlayerCycleMode() {
  TPlayMode mode = TPlayMode::RepeatAll;
  {
    std::lock_guard lock(PlayerLock);
    PlayMode = static_cast<TPlayMode>((static_cast<std::uint32_t>(PlayMode) + 1) % PlayModeCount);
    mode = PlayMode;
  }
  PlayerWakeMonitor();  // the status line shows the mode
  StorePlayMode(mode);
  return mode;
}

std::int32_t PlayerGetVolume() {
  std::lock_guard lock(PlayerLock);
  return Volume;
}

void PlayerSetVolumeMore() { ChangeVolume(VolumeStep); }

void PlayerStepVolume(std::int32_t Step) { ChangeVolume(Step); }

void PlayerSetVolumeLess() { ChangeVolume(-VolumeStep); }

std::int32_t PlayerGetMaxVolume() { return MaxVolume; }

void PlayerTestUseApi(const FMOD_API* Api) { TestApi = Api; }

void PlayerTestRunMonitor(bool Run) { RunMonitor = Run; }

void PlayerTestSeedShuffle(std::uint32_t Seed) {
  std::lock_guard lock(PlayerLock);
  Shuffle = TShuffleRound();
  Shuffle.Seed(Seed);
}

std::size_t PlayerTestMonitorStackUsed() { return MonitorStackUsed; }

bool PlayerTestMonitorSleeping() {
  std::lock_guard lock(PlayerLock);
  return PlayerThread != nullptr && PlayerThread->Sleeping();
}
