// PlayerDialogProc.cpp: the player window's dialog procedure: buttons, keys and mouse clicks
// turned into playback operations, drawing of the big displays, and the refresh.
//
// The procedure runs on the host's main thread and, for DM_REFRESH and the drawing it brings
// about, on the refresh thread. It copies the playing state under PlayerLock and lets go of
// the lock before it calls the host or the sound library.
#include <cstring>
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

// Position, length and (WithPaused) the pause of the loaded track; zeros without one.
TPosition ReadPosition(bool WithPaused) {
  FMOD_SYSTEM* system = nullptr;
  FMOD_SOUND* sound = nullptr;
  FMOD_CHANNEL* channel = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
    sound = FmodSound;
    channel = FmodChannel;
  }
  TPosition position;
  if (system == nullptr || sound == nullptr || channel == nullptr) return position;
  if (WithPaused) {
    FMOD_BOOL paused = 0;
    Fmod().FMOD_Channel_GetPaused(channel, &paused);
    position.IsPaused = paused != 0;
  }
  Fmod().FMOD_Channel_GetPosition(channel, &position.Ms, FMOD_TIMEUNIT_MS);
  const FMOD_RESULT result = Fmod().FMOD_Sound_GetLength(sound, &position.LenMs, FMOD_TIMEUNIT_MS);
  if (result != FMOD_OK) {
    // A sound released by another thread since the copy above is no failure to report.
    bool current = false;
    {
      std::lock_guard lock(PlayerLock);
      current = FmodSound == sound;
    }
    if (current) PlayerLengthError(result, sound);
    position.LenMs = 0;
  }
  return position;
}

// Sets or clears DIF_DISABLE of an item; sends nothing when the flag is already right. With
// KeepFocused the item that has the focus stays enabled: the host would move the focus to
// another button, and the user's next key (>> pressed again while the next track opens)
// would press that one. Its operation does nothing in the state that would disable it.
void SetDialogItemDisable(HANDLE32 hDlg, std::int32_t DlgId, bool Disable,
                          bool KeepFocused = false) {
  TFarDialogItem item{};
  if (SendPtr(hDlg, DM_GETDLGITEM, DlgId, &item) == 0) return;  // no such item or dialog
  if (Disable && KeepFocused && item.Focus != 0) return;
  const std::uint32_t flags = Disable ? item.Flags | DIF_DISABLE : item.Flags & ~DIF_DISABLE;
  if (flags == item.Flags) return;
  item.Flags = flags;
  SendPtr(hDlg, DM_SETDLGITEM, DlgId, &item);
}

// The mode's label, sent only when it changed.
void ShowMode(HANDLE32 hDlg) {
  const std::string label = PlayModeLabel(PlayerGetMode());
  char shown[512] = {};
  SendPtr(hDlg, DM_GETTEXTPTR, idMode, shown);
  if (label != shown) SendPtr(hDlg, DM_SETTEXTPTR, idMode, label.c_str());
}

void Refresh(HANDLE32 hDlg) {
  Trace("*** PlayerDialogCallBack DM_REFRESH start");
  const TPosition position = ReadPosition(true);
  const TShownState state = ReadShownState();

  const bool showPlay = !state.Playing || position.IsPaused;
  SendPtr(hDlg, DM_SETTEXTPTR, idPlayPause, GetMsg(showPlay ? MsgPlay : MsgPause));

  if (!state.Playing) {
    SetDialogItemDisable(hDlg, idPlayPause, state.PlaylistEmpty);
    SetDialogItemDisable(hDlg, idStop, state.PlaylistEmpty);
  }
  // Nothing plays for a moment whenever the next track opens: the focused button keeps the
  // focus then. Only an empty playlist disables the buttons for good.
  const bool keepFocused = !state.PlaylistEmpty;
  SetDialogItemDisable(hDlg, idRewnd, !state.Playing, keepFocused);
  SetDialogItemDisable(hDlg, idFForw, !state.Playing, keepFocused);
  SetDialogItemDisable(hDlg, idPrev, state.PlaylistEmpty);
  SetDialogItemDisable(hDlg, idNext, state.PlaylistEmpty);

  SMALL_RECT rect{};
  SendPtr(hDlg, DM_GETDLGRECT, 0, &rect);

  // The title line is always exactly as long, so that a short title covers a longer one.
  const std::string source = !state.Playing && state.PlaylistEmpty
                                 ? std::string(GetMsg(MsgErrEmptyPlaylist))
                                 : state.Title;
  std::string title = FitText(source, rect.Right - rect.Left - 12);
  TFarDialogItemData titleData{static_cast<std::int32_t>(title.size()), title.data()};
  SendPtr(hDlg, DM_SETTEXT, idTitle, &titleData);

  ShowMode(hDlg);
  Send(hDlg, DM_SHOWITEM, idTime1, 1);
  Send(hDlg, DM_SHOWITEM, idTime2, 1);
  const std::int32_t volume = PlayerGetVolume();
  WriteVolume(rect.Right - 14, rect.Top + 5, 3, volume, PlayerGetMaxVolume());
  WriteVolumeNumber(rect.Right - 14, rect.Top + 8, volume);
  Send(hDlg, DM_SHOWITEM, idProgress, 1);
  Trace("*** PlayerDialogCallBack DM_REFRESH end");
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
  TraceLog("hDlg: " + std::to_string(hDlg) + " Msg: " + std::to_string(Msg) +
               " Param1: " + std::to_string(Param1) + " Param2: " + std::to_string(Param2),
           trFunctionEnter, "PlayerDialogCallBack", 128);
  if (const char* name = MessageName(Msg)) Trace(std::string("Message: ") + name);

  bool catched = false;
  intptr_t result = 0;
  RefreshStartFor(hDlg);

  switch (Msg) {
    case DM_REFRESH:
      // A refresh that was under way when the window closed draws nothing any more.
      if (!RefreshClosed()) Refresh(hDlg);
      catched = true;
      break;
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

  TraceLog("Result: " + std::to_string(result), trFunctionLeave, "PlayerDialogCallBack", 128);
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
