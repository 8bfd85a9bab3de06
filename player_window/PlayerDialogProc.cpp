// PlayerDialogProc.cpp: the player window's dialog procedure: buttons, keys and mouse clicks
// turned into playback operations, drawing of the big displays, and the refresh.
//
// The procedure runs on the host's main thread and, for DM_REFRESH and the drawing it brings
// about, on the refresh thread. It copies the playing state under PlayerLock and lets go of
// the lock before it calls the host or the sound library.
#include <cstring>
#include <mutex>
#include <string>

#include "FarKeys.h"
#include "playback/Player.h"
#include "playback/PlayerControl.h"
#include "player_window/BigGlyphs.h"
#include "player_window/PlayerDialog.h"
#include "player_window/RefreshThread.h"
#include "plugin/core/FmodLibrary.h"
#include "plugin/core/Messages.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Caught.h"
#include "trace/Trace.h"

namespace {

void Trace(const std::string& Text, std::uint8_t Severity = 128) {
  TraceLog(Text, trDebugNoHeader, "", Severity);
}

intptr_t Send(HANDLE32 hDlg, std::int32_t Msg, std::int32_t Param1, intptr_t Param2) {
  if (StartupInfo.SendDlgMessage == nullptr) return 0;
  return StartupInfo.SendDlgMessage(hDlg, Msg, Param1, Param2);
}

template <typename T>
intptr_t SendPtr(HANDLE32 hDlg, std::int32_t Msg, std::int32_t Param1, T* Param2) {
  return Send(hDlg, Msg, Param1, reinterpret_cast<intptr_t>(Param2));
}

const char* MessageName(std::int32_t Msg) {
  switch (Msg) {
    case DN_CLOSE: return "DN_CLOSE";
    case DN_KEY: return "DN_KEY";
    case DN_BTNCLICK: return "DN_BTNCLICK";
    case DN_CTLCOLORDIALOG: return "DN_CTLCOLORDIALOG";
    case DN_CTLCOLORDLGITEM: return "DN_CTLCOLORDLGITEM";
    case DN_CTLCOLORDLGLIST: return "DN_CTLCOLORDLGLIST";
    case DN_DRAWDIALOG: return "DN_DRAWDIALOG";
    case DN_DRAWDLGITEM: return "DN_DRAWDLGITEM";
    case DN_EDITCHANGE: return "DN_EDITCHANGE";
    case DN_ENTERIDLE: return "DN_ENTERIDLE";
    case DN_GOTFOCUS: return "DN_GOTFOCUS";
    case DN_HELP: return "DN_HELP";
    case DN_HOTKEY: return "DN_HOTKEY";
    case DN_INITDIALOG: return "DN_INITDIALOG";
    case DN_KILLFOCUS: return "DN_KILLFOCUS";
    case DN_LISTCHANGE: return "DN_LISTCHANGE";
    case DN_MOUSECLICK: return "DN_MOUSECLICK";
    case DN_DRAGGED: return "DN_DRAGGED";
    case DN_RESIZECONSOLE: return "DN_RESIZECONSOLE";
    case DN_MOUSEEVENT: return "DN_MOUSEEVENT";
    case DN_DRAWDIALOGDONE: return "DN_DRAWDIALOGDONE";
    case DM_REFRESH: return "DM_REFRESH";
    default: return nullptr;
  }
}

// What the window shows of the playing state, copied under PlayerLock.
struct TShownState {
  bool Playing = false;
  bool PlaylistEmpty = true;
  std::string Title;
};

TShownState ReadShownState() {
  std::lock_guard lock(PlayerLock);
  return {Playing, Playlist.empty(), PlayingTitle};
}

struct TPosition {
  std::uint32_t Ms = 0;
  std::uint32_t LenMs = 0;
  bool IsPaused = false;
};

// The length of the sound last asked for: it does not change while the sound is loaded, so
// the refresh asks the sound library only for the position.
struct TKnownLength {
  FMOD_SOUND* Sound = nullptr;
  std::uint64_t Generation = 0;
  std::uint32_t LenMs = 0;
};
std::mutex KnownLengthLock;  // guards KnownLength; nothing else is called while it is held
TKnownLength KnownLength;

std::uint32_t ReadLength(FMOD_SOUND* Sound, std::uint64_t Generation) {
  {
    std::lock_guard lock(KnownLengthLock);
    if (KnownLength.Sound == Sound && KnownLength.Generation == Generation) {
      return KnownLength.LenMs;
    }
  }
  std::uint32_t lenMs = 0;
  const FMOD_RESULT result = Fmod().FMOD_Sound_GetLength(Sound, &lenMs, FMOD_TIMEUNIT_MS);
  if (result != FMOD_OK) {
    // A sound released by another thread since the copy above is no failure to report.
    bool current = false;
    {
      std::lock_guard lock(PlayerLock);
      current = FmodSound == Sound;
    }
    if (current) PlayerLengthError(result, Sound);
    return 0;
  }
  std::lock_guard lock(KnownLengthLock);
  KnownLength = {Sound, Generation, lenMs};
  return lenMs;
}

// Position, length and (WithPaused) the pause of the loaded track; zeros without one.
TPosition ReadPosition(bool WithPaused) {
  FMOD_SYSTEM* system = nullptr;
  FMOD_SOUND* sound = nullptr;
  FMOD_CHANNEL* channel = nullptr;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
    sound = FmodSound;
    channel = FmodChannel;
    generation = PlayerGeneration;
  }
  TPosition position;
  if (system == nullptr || sound == nullptr || channel == nullptr) return position;
  if (WithPaused) {
    FMOD_BOOL paused = 0;
    Fmod().FMOD_Channel_GetPaused(channel, &paused);
    position.IsPaused = paused != 0;
  }
  Fmod().FMOD_Channel_GetPosition(channel, &position.Ms, FMOD_TIMEUNIT_MS);
  position.LenMs = ReadLength(sound, generation);
  return position;
}

// Sets or clears DIF_DISABLE of an item; sends nothing when the flag is already right. With
// KeepFocused the item that has the focus stays enabled: the host would move the focus to
// another button, and the user's next key (>> pressed again while the next track opens)
// would press that one. Its operation does nothing in the state that would disable it.
// Returns true when the item stayed enabled for the focus only.
bool SetDialogItemDisable(HANDLE32 hDlg, std::int32_t DlgId, bool Disable,
                          bool KeepFocused = false) {
  TFarDialogItem item{};
  if (SendPtr(hDlg, DM_GETDLGITEM, DlgId, &item) == 0) return false;  // no such item or dialog
  if (Disable && KeepFocused && item.Focus != 0) return (item.Flags & DIF_DISABLE) == 0;
  const std::uint32_t flags = Disable ? item.Flags | DIF_DISABLE : item.Flags & ~DIF_DISABLE;
  if (flags == item.Flags) return false;
  item.Flags = flags;
  SendPtr(hDlg, DM_SETDLGITEM, DlgId, &item);
  return false;
}

// The mode's label, sent only when it changed.
void ShowMode(HANDLE32 hDlg) {
  const std::string label = PlayModeLabel(PlayerGetMode());
  char shown[512] = {};
  SendPtr(hDlg, DM_GETTEXTPTR, idMode, shown);
  if (label != shown) SendPtr(hDlg, DM_SETTEXTPTR, idMode, label.c_str());
}

// What the window shows, as a refresh found it. A refresh compares it with what the last one
// drew and sends messages and draws only for what differs; most refreshes find nothing.
struct TShownFrame {
  std::uint64_t Epoch = 0;  // ShownEpoch when drawn: another epoch draws everything again
  SMALL_RECT Rect{};
  bool Playing = false;
  bool PlaylistEmpty = true;
  bool Paused = false;
  std::string Title;
  bool FocusKept = false;  // a button stayed enabled for the focus: the next refresh looks again
  std::int32_t Volume = 0;
  TPlayMode Mode = TPlayMode::RepeatAll;
  std::uint32_t Tenths = 0;  // of the position: the big time shows nothing finer
  std::uint32_t LenSeconds = 0;
  std::int32_t ProgressCells = 0;
};

std::mutex ShownLock;  // guards the two below; nothing else is called while it is held
TShownFrame Shown;
std::uint64_t ShownEpoch = 1;  // moves on when the host draws the whole window anew

// A new window (which also forgets the length known), or the host's painting of the whole
// window, which wipes what the procedure drew itself (the volume gauge): the next refresh
// draws everything.
void ForgetShown(bool NewWindow) {
  if (NewWindow) {
    std::lock_guard lock(KnownLengthLock);
    KnownLength = {};
  }
  std::lock_guard lock(ShownLock);
  ++ShownEpoch;
}

std::int32_t ProgressSize(const SMALL_RECT& Rect) { return Rect.Right - Rect.Left - 22; }

// The buttons and the title line, for the playing state in Now; returns whether a button
// stayed enabled for the focus only.
bool ShowControls(HANDLE32 hDlg, const TShownFrame& Now) {
  const bool showPlay = !Now.Playing || Now.Paused;
  SendPtr(hDlg, DM_SETTEXTPTR, idPlayPause, GetMsg(showPlay ? MsgPlay : MsgPause));

  if (!Now.Playing) {
    SetDialogItemDisable(hDlg, idPlayPause, Now.PlaylistEmpty);
    SetDialogItemDisable(hDlg, idStop, Now.PlaylistEmpty);
  }
  // Nothing plays for a moment whenever the next track opens: the focused button keeps the
  // focus then. Only an empty playlist disables the buttons for good.
  const bool keepFocused = !Now.PlaylistEmpty;
  bool kept = SetDialogItemDisable(hDlg, idRewnd, !Now.Playing, keepFocused);
  kept = SetDialogItemDisable(hDlg, idFForw, !Now.Playing, keepFocused) || kept;
  SetDialogItemDisable(hDlg, idPrev, Now.PlaylistEmpty);
  SetDialogItemDisable(hDlg, idNext, Now.PlaylistEmpty);

  // The title line is always exactly as long, so that a short title covers a longer one.
  const std::string source =
      !Now.Playing && Now.PlaylistEmpty ? std::string(GetMsg(MsgErrEmptyPlaylist)) : Now.Title;
  std::string title = FitText(source, Now.Rect.Right - Now.Rect.Left - 12);
  TFarDialogItemData titleData{static_cast<std::int32_t>(title.size()), title.data()};
  SendPtr(hDlg, DM_SETTEXT, idTitle, &titleData);
  return kept;
}

bool SameControls(const TShownFrame& A, const TShownFrame& B) {
  return A.Playing == B.Playing && A.PlaylistEmpty == B.PlaylistEmpty && A.Paused == B.Paused &&
         A.Title == B.Title;
}

void Refresh(HANDLE32 hDlg) {
  TShownFrame last;
  std::uint64_t epoch = 0;
  {
    std::lock_guard lock(ShownLock);
    last = Shown;
    epoch = ShownEpoch;
  }
  const bool all = last.Epoch != epoch;
  const TPosition position = ReadPosition(true);
  const TShownState state = ReadShownState();

  TShownFrame now;
  now.Epoch = epoch;  // a repaint of the window while this refresh draws makes it stale
  if (all) {
    SendPtr(hDlg, DM_GETDLGRECT, 0, &now.Rect);
  } else {
    now.Rect = last.Rect;
  }
  now.Playing = state.Playing;
  now.PlaylistEmpty = state.PlaylistEmpty;
  now.Paused = position.IsPaused;
  now.Title = state.Title;
  now.Volume = PlayerGetVolume();
  now.Mode = PlayerGetMode();
  now.Tenths = position.Ms / 100;
  now.LenSeconds = position.LenMs / 1000;
  now.ProgressCells = ProgressCells(ProgressSize(now.Rect), position.Ms, position.LenMs);

  now.FocusKept =
      all || last.FocusKept || !SameControls(now, last) ? ShowControls(hDlg, now) : false;
  if (all || now.Mode != last.Mode) ShowMode(hDlg);
  if (all || now.Tenths != last.Tenths) Send(hDlg, DM_SHOWITEM, idTime1, 1);
  if (all || now.LenSeconds != last.LenSeconds) Send(hDlg, DM_SHOWITEM, idTime2, 1);
  if (all || now.Volume != last.Volume) {
    WriteVolume(now.Rect.Right - 14, now.Rect.Top + 5, 3, now.Volume, PlayerGetMaxVolume());
    WriteVolumeNumber(now.Rect.Right - 14, now.Rect.Top + 8, now.Volume);
  }
  if (all || now.ProgressCells != last.ProgressCells) Send(hDlg, DM_SHOWITEM, idProgress, 1);

  std::lock_guard lock(ShownLock);
  Shown = std::move(now);
}

void DrawItem(HANDLE32 hDlg, std::int32_t Item) {
  if (Item != idTime1 && Item != idTime2 && Item != idProgress) return;
  SMALL_RECT rect{};
  SendPtr(hDlg, DM_GETDLGRECT, 0, &rect);
  const TPosition position = ReadPosition(false);
  if (Item == idTime1) {
    Trace("Message: DN_DRAWDLGITEM Param1: idTime1");
    WriteBigTimeEx(rect.Left + 6, rect.Top + 4, position.Ms);
  } else if (Item == idTime2) {
    Trace("Message: DN_DRAWDLGITEM Param1: idTime2");
    WriteBigTime(rect.Right - 33, rect.Top + 4, position.LenMs);
  } else {
    Trace("Message: DN_DRAWDLGITEM Param1: idProgress");
    WriteProgress(rect.Left + 6, rect.Top + 8, rect.Right - rect.Left - 22, position.Ms,
                  position.LenMs);
  }
}

// A click on the progress bar seeks to the share of the track that its column stands for.
void ClickItem(HANDLE32 hDlg, std::int32_t Item, intptr_t Param2) {
  if (Item != idProgress || Param2 == 0) return;
  const MOUSE_EVENT_RECORD mouse = *reinterpret_cast<const MOUSE_EVENT_RECORD*>(Param2);
  Trace("Message: DN_BTNCLICK Param1: idProgress");
  SMALL_RECT rect{};
  SendPtr(hDlg, DM_GETITEMPOSITION, idProgress, &rect);
  const std::int32_t width = rect.Right - rect.Left + 1;
  const std::int32_t column = mouse.dwMousePosition.X;
  // A column outside the bar would seek before the start or past the end.
  if (width <= 0 || column < 0 || column >= width) return;
  PlayerSetPos(100.0L / width * column);
}

void ShowAbout() {
  const std::string text = std::string(GetMsg(MsgAbout)) + '\n' + MsgTrans(GetMsg(MsgAboutText));
  if (StartupInfo.Message == nullptr) return;
  StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_MB_OK | FMSG_ALLINONE, "About",
                      reinterpret_cast<const char* const*>(text.c_str()), 0, 0);
}

// A press of one of the window's buttons; false for any other item.
bool ClickButton(std::int32_t Button) {
  if (Button == idAbout) {
    Trace("Message: DN_BTNCLICK Param1: idAbout");
    ShowAbout();
  } else if (Button == idHelp) {
    Trace("Message: DN_BTNCLICK Param1: idHelp");
    if (StartupInfo.ShowHelp != nullptr) {
      StartupInfo.ShowHelp(StartupInfo.ModuleName, nullptr, FHELP_SELFHELP);
    }
  } else if (Button == idPlayPause) {
    Trace("Message: DN_BTNCLICK Param1: idPlayPause");
    PlayerTogglePlay();
  } else if (Button == idStop) {
    Trace("Message: DN_BTNCLICK Param1: idStop");
    PlayerStop();
  } else if (Button == idRewnd) {
    Trace("Message: DN_BTNCLICK Param1: idRewnd");
    PlayerPlayRewnd();
  } else if (Button == idFForw) {
    Trace("Message: DN_BTNCLICK Param1: idFForw");
    PlayerPlayFForw();
  } else if (Button == idPrev) {
    Trace("Message: DN_BTNCLICK Param1: idPrev");
    PlayerPlayPrev();
  } else if (Button == idNext) {
    Trace("Message: DN_BTNCLICK Param1: idNext");
    PlayerPlayNext();
  } else if (Button == idPlaylist) {
    // Nothing to do: the button closes the window, and the plugins menu opens the panel.
    Trace("Message: DN_BTNCLICK Param1: idPlaylist");
  } else {
    return false;
  }
  return true;
}

// Space plays or pauses, the keypad's '+' and '-' change the volume and 'm' the playback mode,
// whatever item has the focus.
bool PressKey(HANDLE32 hDlg, intptr_t Key) {
  if (Key == KEY_SPACE) {
    Trace("Message: DN_KEY Param2: KEY_SPACE");
    PlayerTogglePlay();
  } else if (Key == 'm' || Key == 'M') {
    Trace("Message: DN_KEY Param2: m");
    PlayerCycleMode();
    ShowMode(hDlg);
  } else if (Key == KEY_ADD) {
    Trace("Message: DN_KEY Param2: KEY_ADD");
    PlayerSetVolumeMore();
  } else if (Key == KEY_SUBTRACT) {
    Trace("Message: DN_KEY Param2: KEY_SUBTRACT");
    PlayerSetVolumeLess();
  } else {
    return false;
  }
  return true;
}

intptr_t DialogProc(HANDLE32 hDlg, std::int32_t Msg, std::int32_t Param1, intptr_t Param2) {
  // A hundred refreshes a second: their records are built only when the trace takes them.
  const bool traced = TraceWanted(128);
  if (traced) {
    TraceLog("hDlg: " + std::to_string(hDlg) + " Msg: " + std::to_string(Msg) +
                 " Param1: " + std::to_string(Param1) + " Param2: " + std::to_string(Param2),
             trFunctionEnter, "PlayerDialogCallBack", 128);
    if (const char* name = MessageName(Msg)) Trace(std::string("Message: ") + name);
  }

  bool catched = false;
  intptr_t result = 0;
  // A new window forgets what the last one showed before its refresh thread starts: a first
  // refresh that drew under the old epoch would be drawn whole a second time.
  if (Msg == DN_INITDIALOG) ForgetShown(true);
  RefreshStartFor(hDlg);

  switch (Msg) {
    case DM_REFRESH:
      // A refresh that was under way when the window closed draws nothing any more.
      if (!RefreshClosed()) Refresh(hDlg);
      catched = true;
      break;
    case DN_DRAWDIALOG: ForgetShown(false); break;  // still the host's
    case DN_DRAWDLGITEM:
      DrawItem(hDlg, Param1);  // the host still draws the item's frame: not taken
      break;
    case DN_MOUSECLICK:
      ClickItem(hDlg, Param1, Param2);
      catched = true;
      break;
    case DN_BTNCLICK: catched = ClickButton(Param1); break;
    case DN_KEY:
      catched = PressKey(hDlg, Param2);
      // Space is taken whole: the focused button is not pressed as well.
      if (catched && Param2 == KEY_SPACE) result = 1;
      break;
    default: break;
  }

  if (!catched) {
    Trace("Calling StartupInfo.DefDlgProc()", 32);
    if (StartupInfo.DefDlgProc != nullptr) {
      result = StartupInfo.DefDlgProc(hDlg, Msg, Param1, Param2);
    }
    // Once the close is accepted the refresh thread stops and none starts again.
    if (Msg == DN_CLOSE && result != 0) RefreshClose();
  }

  if (traced) {
    TraceLog("Result: " + std::to_string(result), trFunctionLeave, "PlayerDialogCallBack", 128);
  }
  return result;
}

}  // namespace

intptr_t PlayerDialogCallBack(HANDLE32 hDlg, std::int32_t Msg, std::int32_t Param1,
                              intptr_t Param2) noexcept {
  try {
    return DialogProc(hDlg, Msg, Param1, Param2);
  } catch (...) {
    // Nothing may reach the host; a close still goes through.
    TraceCaught("PlayerDialogCallBack");
    if (Msg == DN_CLOSE) {
      RefreshClose();
      return 1;
    }
    return 0;
  }
}
