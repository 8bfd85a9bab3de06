// PlayerThread.cpp: the playback monitor thread and its pass.
#include "playback/PlayerThread.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "FarColor.h"
#include "playback/PlaybackMessages.h"
#include "playback/Player.h"
#include "playback/PlayerInternal.h"
#include "playback/StatusLine.h"
#include "playback/StatusNotice.h"
#include "plugin/core/FmodLibrary.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Trace.h"

namespace {

constexpr std::chrono::milliseconds PassPause{100};
// On a host that does not tell its repaints, the pass that keeps a shown status line on screen
// while nothing plays.
constexpr std::chrono::milliseconds RedrawPause{1000};
constexpr int BackNoticePasses = 30;  // "the output is back" stays about 3 s
// The next entry is queued this long (ms) before the end, to follow without a gap.
constexpr std::uint32_t QueueAhead = 5000;

// What the status line tells of the sound output; monitor thread only.
struct TOutputNotice {
  bool Lost = false;
  int BackPasses = 0;  // passes left that show the output is back
};
TOutputNotice OutputNotice;

// The resume point is saved this often while a track plays, so that a crash loses at most this
// much; monitor thread only.
constexpr std::chrono::seconds ResumeSaveInterval{5};
struct TResumeSaving {
  std::chrono::steady_clock::time_point Next{};
  std::uint32_t LastMS = UINT32_MAX;
};
TResumeSaving ResumeSaving;

// Saves the resume point once the interval has passed and the position moved since the last
// save: a paused or idle player writes nothing.
void SaveResumePointWhilePlaying(std::uint32_t MS) {
  const auto now = std::chrono::steady_clock::now();
  if (ResumeSaving.Next == std::chrono::steady_clock::time_point{}) {
    ResumeSaving.Next = now + ResumeSaveInterval;
  }
  if (now < ResumeSaving.Next || MS == ResumeSaving.LastMS) return;
  ResumeSaving = {now + ResumeSaveInterval, MS};
  PlayerSaveResumePoint();
}

// What the monitor last told the host of the playing entry (the playlist panel's mark, the
// terminal's title); monitor thread only.
struct TToldHost {
  std::int32_t MarkIndex = -1;  // the marked entry, -1 for none
  bool MarkPaused = false;
  std::string Title;  // the terminal's title, "" for the host's own
};
TToldHost ToldHost;

// What a pass needs of the shared state, copied in one exclusive step.
struct TPassState {
  FMOD_SYSTEM* System = nullptr;
  FMOD_SOUND* Sound = nullptr;
  FMOD_CHANNEL* Channel = nullptr;
  std::uint64_t Generation = 0;
  std::int32_t Index = -1;
  std::size_t Count = 0;
  bool Playing = false;
  TPlayerState Shown = TPlayerState::Stopped;  // how the current entry is shown
  std::uint32_t WaitingMs = 0;  // not playing: where the entry's resume point goes on from
  std::uint32_t EntryMs = 0;    // not playing: the current entry's length in the list
  bool OverPanels = false;      // the player window is open over the panels
  std::string Title;
};

TPassState ReadState(bool WithTitle) {
  std::lock_guard lock(PlayerLock);
  TPassState state;
  state.System = FmodSystem;
  state.Sound = FmodSound;
  state.Channel = FmodChannel;
  state.Generation = PlayerGeneration;
  state.Index = PlaylistIndex;
  state.Count = Playlist.size();
  state.Playing = Playing;
  state.Shown = CurrentEntryStateLocked();
  if (!Playing && state.Shown == TPlayerState::Paused) {
    state.WaitingMs = ResumeStart.PositionMs;
    state.EntryMs = Playlist[static_cast<std::size_t>(PlaylistIndex)].Time;
  }
  state.OverPanels = PlayerWindowOverPanels;
  if (WithTitle) state.Title = PlayingTitle;
  return state;
}

bool IsDrawnOver(std::int32_t WndType, const TPanelInfo& Panel, bool PlayerWindowOverPanels) {
  switch (WndType) {
    case WTYPE_PANELS: return Panel.Visible != 0;
    case WTYPE_DIALOG: return PlayerWindowOverPanels && Panel.Visible != 0;
    case WTYPE_VIEWER:
    case WTYPE_EDITOR:
    case WTYPE_VMENU:
    case WTYPE_HELP: return false;
    default: return true;
  }
}

// Follows the state of System's output (a failed query reads as playing) and returns what the
// status line shows in place of the title: that the output is lost, that it is back, or "".
// Each change is traced once.
std::string OutputNoticeText(FMOD_SYSTEM* System) {
  FMOD_BOOL open = 1;
  Fmod().FMOD_System_GetOutputOpen(System, &open);
  if (open == 0) {
    if (!OutputNotice.Lost) TraceLog("Sound output lost", trDebugNoHeader, "", 128);
    OutputNotice = {true, BackNoticePasses};
    return GetMsg(MsgOutputLost);
  }
  if (OutputNotice.Lost) {
    OutputNotice.Lost = false;
    TraceLog("Sound output back", trDebugNoHeader, "", 128);
  }
  if (OutputNotice.BackPasses == 0) return {};
  --OutputNotice.BackPasses;
  return GetMsg(MsgOutputBack);
}

const char* ModeName(TPlayMode Mode) {
  switch (Mode) {
    case TPlayMode::RepeatOne: return GetMsg(MsgModeRepeatOne);
    case TPlayMode::PlayOnce: return GetMsg(MsgModePlayOnce);
    case TPlayMode::Shuffle: return GetMsg(MsgModeShuffle);
    case TPlayMode::RepeatAll:
    default: return GetMsg(MsgModeRepeatAll);
  }
}

// Asks the host to redraw the playlist panel when the marked entry or its pause changed.
void FollowMark(const TPassState& State) {
  const std::int32_t index = State.Shown != TPlayerState::Stopped ? State.Index : -1;
  const bool paused = State.Shown == TPlayerState::Paused;
  if (index == ToldHost.MarkIndex && paused == ToldHost.MarkPaused) return;
  ToldHost.MarkIndex = index;
  ToldHost.MarkPaused = paused;
  if (StartupInfo.Control != nullptr) {
    StartupInfo.Control(PLUGIN_HANDLE, FCTL_UPDATEPANEL, nullptr);
  }
}

// Gives the terminal's title the playing track's, and the host's own back when nothing plays.
void FollowTitle(const TPassState& State) {
  const std::string title =
      State.Playing && !State.Title.empty() ? State.Title + " - " + GetMsg(MsgShortTitle) : "";
  if (title == ToldHost.Title || StartupInfo.AdvControl == nullptr) return;
  ToldHost.Title = title;
  StartupInfo.AdvControl(StartupInfo.ModuleNumber, ACTL_SETCONSOLETITLE,
                         title.empty() ? 0 : reinterpret_cast<intptr_t>(title.c_str()));
}

// Where the status line goes: the row below the active panel, the console's width and the
// panel's text colour.
struct TStatusPlace {
  bool Free = false;  // there is a free row for it, on a window it may be drawn over
  std::int32_t Row = 0;
  int Width = 0;
  std::int32_t Color = 0;
};

// Asks the host where the status line goes, with the player window open over the panels or
// not; false when a query fails (every value a query fills is preset).
bool FindStatusPlace(bool OverPanels, TStatusPlace& Place) {
  const TPluginStartupInfo& host = StartupInfo;
  TWindowInfo window{};
  window.Pos = -1;
  window.WndType = 0;
  if (host.AdvControl(host.ModuleNumber, ACTL_GETWINDOWINFO, reinterpret_cast<intptr_t>(&window)) ==
      0) {
    return false;
  }
  const int keyBarVisible =
      (host.AdvControl(host.ModuleNumber, ACTL_GETINTERFACESETTINGS, 0) & FIS_SHOWKEYBAR) != 0 ? 1
                                                                                               : 0;
  TPanelInfo panel{};
  if (host.Control(INVALID_HANDLE_VALUE32, FCTL_GETPANELSHORTINFO, &panel) == 0) return false;
  COORD console{0, 0};
  if (host.AdvControl(host.ModuleNumber, ACTL_GETCONSOLESIZE,
                      reinterpret_cast<intptr_t>(&console)) == 0) {
    return false;
  }
  Place = {};
  if (!IsDrawnOver(window.WndType, panel, OverPanels)) return true;
  const std::int64_t row = static_cast<std::int64_t>(panel.PanelRect.Bottom) + 1;
  if (row + keyBarVisible >= console.Y - 1) return true;
  if (row < 0 || console.X < 4) return true;  // no line fits a console this narrow
  Place.Free = true;
  Place.Row = static_cast<std::int32_t>(row);
  Place.Width = console.X;
  Place.Color = static_cast<std::int32_t>(
      host.AdvControl(host.ModuleNumber, ACTL_GETCOLOR, COL_PANELTEXT) & 0xFF);
  return true;
}

// The status line as last drawn, with the host's repaint generation it was drawn in (0: a host
// that has none); monitor thread only. While the generation stays, the place is the same and
// the text drawn is still on screen.
struct TDrawnStatus {
  std::intptr_t Generation = 0;
  TStatusPlace Place;
  std::string Line;
};
TDrawnStatus DrawnStatus;

// Draws the status line below the active panel when there is a free row for it, with Notice
// (when not empty) in place of the title; nothing when a query fails, or when the same text is
// still on screen. MS and LenMS are the playing track's; an entry not started shows where its
// resume point goes on from, and its length in the list.
void DrawStatusLine(std::uint32_t MS, std::uint32_t LenMS, const std::string& Notice) {
  const TPluginStartupInfo& host = StartupInfo;
  if (host.AdvControl == nullptr || host.Control == nullptr || host.Text == nullptr) return;
  const std::intptr_t generation = host.AdvControl(host.ModuleNumber, ACTL_GETREPAINTGENERATION, 0);
  const bool unchanged = generation != 0 && generation == DrawnStatus.Generation;
  // The state as it is now, not as the pass began.
  const TPassState now = ReadState(true);
  TStatusPlace place = DrawnStatus.Place;
  if (!unchanged && !FindStatusPlace(now.OverPanels, place)) return;
  if (!place.Free) {
    DrawnStatus = {generation, place, {}};
    return;
  }
  TStatus status;
  status.State = now.Shown;
  status.MS = now.Playing ? MS : now.WaitingMs;
  status.LenMS = now.Playing ? LenMS : now.EntryMs;
  status.Index = now.Index;
  status.Count = now.Count;
  const TStatusNote passing = Notice.empty() ? CurrentStatusNotice() : TStatusNote{Notice};
  status.Title = passing.Text.empty() ? now.Title : passing.Text;
  if (!passing.Text.empty()) {
    status.TitleNameAt = passing.NameAt;
    status.TitleNameLength = passing.NameLength;
  }
  status.StateWord = GetMsg(now.Shown == TPlayerState::Paused ? MsgStatePaused : MsgStateStopped);
  status.Mode = ModeName(PlayerGetMode());
  status.Volume = PlayerGetVolume();
  std::string line = StatusLineText(place.Width, status);
  if (unchanged && line == DrawnStatus.Line) return;
  host.Text(0, place.Row, place.Color, line.c_str());
  DrawnStatus = {generation, place, std::move(line)};
}

// The next pass while nothing plays: none until a wake, unless the status line is on screen
// of a host that does not tell its repaints. A repaint there may have erased it, and nothing
// else would draw it again until the next change.
TNextPass IdleNextPass() {
  return DrawnStatus.Place.Free && DrawnStatus.Generation == 0 ? TNextPass::Redraw
                                                               : TNextPass::OnWake;
}

}  // namespace

TPlayerThread::TPlayerThread(std::uint32_t ADialogHandle)
    : TThread(PlayerThreadStackSize, "monitor"), DialogHandle(ADialogHandle) {
  ResumeSaving = {};
  DrawnStatus = {};
  Start();
}

TPlayerThread::~TPlayerThread() {
  Terminate();
  WaitFor();
}

void TPlayerThread::Execute() {
  while (!Terminated()) {
    switch (PlayerMonitorPass(this)) {
      case TNextPass::Soon: Pause(PassPause); break;
      case TNextPass::Redraw: Sleep(RedrawPause); break;
      case TNextPass::OnWake: Sleep(); break;
    }
  }
}

void PlayerMonitorReset() {
  if (!ToldHost.Title.empty() && StartupInfo.AdvControl != nullptr) {
    StartupInfo.AdvControl(StartupInfo.ModuleNumber, ACTL_SETCONSOLETITLE, 0);
  }
  ToldHost = {};
  DrawnStatus = {};
}

TNextPass PlayerMonitorPass(const TThread* Thread) {
  const TPassState state = ReadState(true);
  if (state.System == nullptr) return TNextPass::OnWake;
  Fmod().FMOD_System_Update(state.System);
  const std::string notice = OutputNoticeText(state.System);
  // A passing note counts down, so the line is drawn again once it is over.
  const bool noticeCounts =
      (!OutputNotice.Lost && OutputNotice.BackPasses > 0) || !CurrentStatusNotice().Text.empty();
  FollowMark(state);
  FollowTitle(state);
  if (state.Sound == nullptr || state.Channel == nullptr) {
    DrawStatusLine(0, 0, notice);
    return noticeCounts ? TNextPass::Soon : IdleNextPass();
  }

  FMOD_BOOL isPlaying = 0;
  Fmod().FMOD_Channel_IsPlaying(state.Channel, &isPlaying);
  FMOD_BOOL paused = 0;
  Fmod().FMOD_Channel_GetPaused(state.Channel, &paused);
  std::uint32_t ms = 0;
  Fmod().FMOD_Channel_GetPosition(state.Channel, &ms, FMOD_TIMEUNIT_MS);
  std::uint32_t lenMS = 0;
  PlayerLengthError(Fmod().FMOD_Sound_GetLength(state.Sound, &lenMS, FMOD_TIMEUNIT_MS),
                    state.Sound);
  // A box may have held the pass for long: a stop asked for meanwhile ends it here.
  if (Thread != nullptr && Thread->Terminated()) return TNextPass::OnWake;

  DrawStatusLine(ms, lenMS, notice);
  if (isPlaying != 0) SaveResumePointWhilePlaying(ms);
  // A next track started here wakes the monitor itself.
  if (isPlaying == 0) {
    PlayerPlayNextAfterEnd(state.Generation);
  } else if (lenMS > 0 && lenMS - std::min(ms, lenMS) <= QueueAhead) {
    PlayerQueueNext(state.Generation);
  }
  if ((isPlaying != 0 && paused == 0) || noticeCounts) return TNextPass::Soon;
  return IdleNextPass();
}
