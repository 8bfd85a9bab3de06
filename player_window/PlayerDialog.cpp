// PlayerDialog.cpp: the player window's items and layout, and running it with DialogEx.
#include "player_window/PlayerDialog.h"

#include <algorithm>
#include <memory>
#include <string>

#include "ConsoleText.h"
#include "FarColor.h"
#include "playback/PlaybackMessages.h"
#include "playback/Player.h"
#include "player_window/RefreshThread.h"
#include "plugin/core/Messages.h"
#include "plugin/core/StartupInfo.h"
#include "plugin/core/TextField.h"
#include "trace/Trace.h"

// Lays out the player window as an array of host dialog items, runs it and returns the item that
// closed it. Positions follow from the column widths of the translated labels, each transport
// button starting where the one before it ends. These indices are shared with
// PlayerDialogCallBack, which recognises items by them, so they must match the places in the
// array. The refresh is opened before DialogEx and ended after it, while the items still exist.
std::int32_t idAbout = 4, idHelp = 5, idTitle = 6, idTime1 = 7, idTime2 = 8, idProgress = 9,
             idPlayPause = 10, idStop = 11, idRewnd = 12, idFForw = 13, idPrev = 14, idNext = 15,
             idPlaylist = 17, idMode = 18;

namespace {

std::int32_t MsgLength(TFarMsg Msg) { return TextLength(GetMsg(Msg)); }

// Sets only position, type, flags and text; the other fields keep the zeros the array was created
// with.
TFarDialogItem& SetItem(TFarDialogItem& Item, std::int32_t Type, std::int32_t X1, std::int32_t Y1,
                        std::int32_t X2, std::int32_t Y2, std::uint32_t Flags,
                        std::string_view Data) {
  Item.ItemType = Type;
  Item.X1 = X1;
  Item.Y1 = Y1;
  Item.X2 = X2;
  Item.Y2 = Y2;
  Item.Flags = Flags;
  CopyTextField(Item.Data, sizeof Item.Data, Data);
  return Item;
}

// Tells the monitor whether the status line below the panels stays in sight.
void SetOverPanels(bool Over) {
  std::lock_guard lock(PlayerLock);
  PlayerWindowOverPanels = Over;
}

}  // namespace

std::int32_t TextLength(std::string_view Text) { return lirovanto::text::textColumns(Text); }

// With Count 5 and three double-width characters, two fit in four columns and one space is added.
std::string FitText(std::string_view Text, std::int32_t Count) {
  if (Count <= 0) return {};
  std::string fitted(lirovanto::text::cutToColumns(Text, Count));
  // A double-width character that does not fit leaves a column for a space.
  return fitted + LoopStr(" ", Count - TextLength(fitted));
}

std::string PlayModeLabel(TPlayMode Mode) {
  // Indexed by the value of Mode, so the order here must follow TPlayMode.
  const TFarMsg names[PlayModeCount] = {MsgModeRepeatAll, MsgModeRepeatOne, MsgModePlayOnce,
                                        MsgModeShuffle};
  std::int32_t width = 0;
  // The widest name sets the width for all modes, so a shorter label fully covers the one shown
  // before.
  for (const TFarMsg name : names) width = std::max(width, MsgLength(name));
  // The unsigned remainder keeps an out-of-range mode inside the table.
  return "[ " + FitText(GetMsg(names[static_cast<std::uint32_t>(Mode) % PlayModeCount]), width) +
         " ]";
}

std::int32_t PlayerDialogWidth() {
  // Play and Pause share one button, so the wider counts. The buttons start at column 6; the other
  // 5 columns of the 11 are the room to their right, including the border at W - 4.
  return std::max(MsgLength(MsgPlay), MsgLength(MsgPause)) + MsgLength(MsgStop) +
         MsgLength(MsgRewnd) + MsgLength(MsgFForw) + MsgLength(MsgPrev) + MsgLength(MsgNext) + 11;
}

std::int32_t DoPlayerDialog(std::int32_t OpenFrom) {
  TraceLog("OpenFrom: " + std::to_string(OpenFrom), trFunctionEnter, "DoPlayerDialog", 128);

  idAbout = 4;
  idHelp = idAbout + 1;
  idTitle = 6;
  idTime1 = idTitle + 1;
  idTime2 = idTime1 + 1;
  idProgress = idTime2 + 1;
  idPlayPause = idProgress + 1;
  idStop = idPlayPause + 1;
  idRewnd = idStop + 1;
  idFForw = idRewnd + 1;
  idPrev = idFForw + 1;
  idNext = idPrev + 1;
  // Skips index 16, the bracket text behind the Playlist button.
  idPlaylist = idNext + 2;
  idMode = idPlaylist + 1;

  const std::int32_t count = idMode + 1;
  // Value-initialised, so every field that is not set below is zero.
  auto items = std::make_unique<TFarDialogItem[]>(static_cast<std::size_t>(count));
  const std::int32_t W = PlayerDialogWidth();
  const std::int32_t H = PlayerDialogHeight;
  constexpr std::uint32_t Button = DIF_NOBRACKETS | DIF_BTNNOCLOSE;
  constexpr std::int32_t ButtonRow = PlayerDialogHeight - 3;

  std::uint32_t titleColor = 0x07;
  if (StartupInfo.AdvControl != nullptr) {
    titleColor = static_cast<std::uint32_t>(
        StartupInfo.AdvControl(StartupInfo.ModuleNumber, ACTL_GETCOLOR, COL_DIALOGTEXT));
  }
  // Keeps the dialog's background and makes the text bright blue: 0x07 becomes 0x09. The result
  // travels in the low byte of the title item's flags.
  titleColor = (titleColor & 0xF0) | FOREGROUND_BLUE | FOREGROUND_INTENSITY;

  SetItem(items[0], DI_DOUBLEBOX, 3, 1, W - 4, H - 2, DIF_SHOWAMPERSAND, LongTitleText());
  SetItem(items[1], DI_TEXT, 3, 3, 0, 0, DIF_SEPARATOR, "");
  SetItem(items[2], DI_TEXT, 3, H - 4, 0, 0, DIF_SEPARATOR, "");
  // The About and Help buttons are set into the blanks of this text, at offsets 2 and 4.
  SetItem(items[3], DI_TEXT, W - 12, 1, 0, 0, 0, "[     ]");
  SetItem(items[idAbout], DI_BUTTON, items[3].X1 + 2, items[3].Y1, 0, 0, Button,
          GetMsg(MsgAboutChar));
  SetItem(items[idHelp], DI_BUTTON, items[3].X1 + 4, items[3].Y1, 0, 0, Button,
          GetMsg(MsgHelpChar));
  // Left empty here; the first refresh fills it in.
  SetItem(items[idTitle], DI_TEXT, 6, 2, 0, 2, DIF_NOFOCUS | DIF_SETCOLOR | titleColor, "");
  // The three user controls must match the places where DrawItem paints. This one is 20 columns
  // wide, as WriteBigTimeEx needs.
  SetItem(items[idTime1], DI_USERCONTROL, 6, 4, 6 + 19, 4 + 2, DIF_NOFOCUS, "");
  SetItem(items[idTime2], DI_USERCONTROL, W - 34, 4, W - 34 + 16, 4 + 2, DIF_NOFOCUS, "");
  // Columns 6 to W - 18 are W - 23 cells, the same number that ProgressSize gets from the window's
  // rectangle.
  SetItem(items[idProgress], DI_USERCONTROL, 6, H - 5, W - 18, H - 5, DIF_NOFOCUS, "");

  SetItem(items[idPlayPause], DI_BUTTON, 6, ButtonRow, 0, 0, Button, GetMsg(MsgPlay));
  items[idPlayPause].Focus = 1;
  items[idPlayPause].Param.Selected = 1;
  // Starts after the wider of the two labels, so switching between Play and Pause never runs into
  // Stop.
  SetItem(items[idStop], DI_BUTTON,
          items[idPlayPause].X1 + std::max(MsgLength(MsgPause), MsgLength(MsgPlay)), ButtonRow, 0,
          0, Button, GetMsg(MsgStop));
  SetItem(items[idRewnd], DI_BUTTON, items[idStop].X1 + MsgLength(MsgStop), ButtonRow, 0, 0, Button,
          GetMsg(MsgRewnd));
  SetItem(items[idFForw], DI_BUTTON, items[idRewnd].X1 + MsgLength(MsgRewnd), ButtonRow, 0, 0,
          Button, GetMsg(MsgFForw));
  SetItem(items[idPrev], DI_BUTTON, items[idFForw].X1 + MsgLength(MsgFForw), ButtonRow, 0, 0,
          Button, GetMsg(MsgPrev));
  SetItem(items[idNext], DI_BUTTON, items[idPrev].X1 + MsgLength(MsgPrev), ButtonRow, 0, 0, Button,
          GetMsg(MsgNext));

  // "[ ", the Playlist button and " ]" read as one label set into the bottom border.
  const std::int32_t playlistLength = MsgLength(MsgOpenPlaylist);
  // The bracket text is playlistLength + 3 columns long and so ends at W - 6, just inside the
  // corner.
  const std::int32_t labelX = W - (playlistLength + 8);
  SetItem(items[16], DI_TEXT, labelX, H - 2, 0, 0, 0,
          "[ " + LoopStr(" ", playlistLength - 1) + " ]");
  const bool fromEditorOrViewer = OpenFrom == OPEN_EDITOR || OpenFrom == OPEN_VIEWER;
  // Without DIF_BTNNOCLOSE, unlike the other buttons: pressing it closes the window and makes its
  // index the result.
  SetItem(items[idPlaylist], DI_BUTTON, labelX + 2, H - 2, 0, 0,
          DIF_NOBRACKETS | (fromEditorOrViewer ? DIF_DISABLE : 0u), GetMsg(MsgOpenPlaylist));

  SetItem(items[idMode], DI_TEXT, 5, H - 2, 0, 0, 0, PlayModeLabel(PlayerGetMode()));

  TraceLog("Starting StartupInfo.DialogEx()", trDebugNoHeader, "", 128);
  SetOverPanels(!fromEditorOrViewer);
  RefreshOpen();
  // Stays -1 when the host has no DialogEx.
  std::int32_t result = -1;
  if (StartupInfo.DialogEx != nullptr) {
    // The two -1 coordinates let the host centre a window of W by H.
    result = StartupInfo.DialogEx(StartupInfo.ModuleNumber, -1, -1, W, H, "PlayerWindow",
                                  items.get(), count, 0, 0, &PlayerDialogCallBack, 0);
  }
  // Runs whether or not a dialog was shown, so each RefreshOpen gets its RefreshEnd.
  RefreshEnd();
  SetOverPanels(false);
  items.reset();
  // The status line shows again below the panels, with what changed while the window was open.
  PlayerWakeMonitor();

  TraceLog("", trFunctionLeave, "DoPlayerDialog", 128);
  return result;
}
