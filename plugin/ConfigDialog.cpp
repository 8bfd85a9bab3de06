// ConfigDialog.cpp: the configuration dialog: the player's options and the trace settings,
// shown as they are stored, and on OK used at once and stored.
#include "plugin/ConfigDialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Plugin.h"
#include "playback/PlaybackMessages.h"
#include "playback/Player.h"
#include "player_window/PlayerDialog.h"
#include "playlist/PlaylistMessages.h"
#include "plugin/core/Messages.h"
#include "plugin/core/StartupInfo.h"
#include "plugin/core/TextField.h"
#include "trace/Trace.h"

namespace {

// Builds the configuration dialog, runs it through the host and passes on what changed.
// DoConfigDialog fills the shared Choice from the player and trace settings, keeps a copy and lets
// ConfigProc handle the dialog's events. Clicks on the mode and loudness buttons change Choice
// straight away, while the other fields are read only on closing with OK; Apply then compares
// Choice with the copy. The numbers below serve both as indexes into the item array and as the
// item numbers in messages, so each needs its own item.
enum : int {
  diBox,
  diModeLabel,
  diMode,
  diAutoPlay,
  diResume,
  diLoudnessLabel,
  diLoudness,
  diPreampLabel,
  diPreamp,
  diStepLabel,
  diStep,
  diTraceSeparator,
  diTrace,
  diSeverityLabel,
  diSeverity,
  diTraceFileLabel,
  diTraceFile,
  diButtonSeparator,
  diOk,
  diCancel,
  diCount
};

// Indexed by the value of TLoudnessSetting, so the order must follow that type; clicks also step
// through the names in this order.
constexpr TFarMsg LoudnessNames[] = {MsgLoudnessOff, MsgLoudnessTrack, MsgLoudnessAlbum,
                                     MsgLoudnessAutomatic};
constexpr std::uint32_t LoudnessCount = std::size(LoudnessNames);

// What the dialog shows and, once closed with OK, what it chose. The dialog runs on the main
// thread only.
struct TChoice {
  TPlayMode Mode = TPlayMode::RepeatAll;
  TPlayerOptions Player;
  TTraceOptions Trace;
};
// Shared with ConfigProc, which gets no pointer to it from DialogEx. Each opening overwrites it,
// so clicks followed by Cancel leave nothing behind.
TChoice Choice;

// Each name is fitted to the width of the longest, so that the button sized at opening has room
// for whichever setting a click selects. The remainder keeps an unexpected value inside the table:
// 5 would show name 1.
std::string LoudnessLabel(TLoudnessSetting Setting) {
  std::int32_t width = 0;
  for (const TFarMsg name : LoudnessNames) width = std::max(width, TextLength(GetMsg(name)));
  const auto index = static_cast<std::uint32_t>(Setting) % LoudnessCount;
  return "[ " + FitText(GetMsg(LoudnessNames[index]), width) + " ]";
}

// The number typed in an edit field, within Low to High; Old when the field holds no number.
std::int32_t NumberIn(const char* Text, std::int32_t Old, std::int32_t Low, std::int32_t High) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(Text, &end, 10);
  // No digits, as in an empty field, or a number too big for long gives Old. errno is cleared
  // beforehand because strtol sets it only on failure.
  if (end == Text || errno == ERANGE) return Old;
  while (*end == ' ') ++end;
  // Trailing spaces are accepted but other text is not: "12 " gives 12, "12x" gives Old.
  if (*end != '\0') return Old;
  // Clamped while still a long, so a large value cannot wrap when narrowed; with limits 0 to 255,
  // "300" becomes 255.
  return static_cast<std::int32_t>(std::clamp<long>(value, Low, High));
}

std::string TextOf(HANDLE32 hDlg, int Item) {
  char text[512] = {};
  StartupInfo.SendDlgMessage(hDlg, DM_GETTEXTPTR, Item, reinterpret_cast<intptr_t>(text));
  // strnlen stops at the end of the buffer even if the text fills it without a terminator.
  return std::string(text, strnlen(text, sizeof text));
}

bool Checked(HANDLE32 hDlg, int Item) {
  return StartupInfo.SendDlgMessage(hDlg, DM_GETCHECK, Item, 0) != 0;
}

// Reads every field into Choice when the dialog closes with OK.
void ReadChoice(HANDLE32 hDlg) {
  // Mode and Loudness are not read here, since the clicks have already put them in Choice.
  TPlayerOptions& player = Choice.Player;
  player.AutoPlay = Checked(hDlg, diAutoPlay);
  player.Resume = Checked(hDlg, diResume);
  // The current value goes in as the fallback, so unusable text leaves the setting as it was.
  player.PreampDb = NumberIn(TextOf(hDlg, diPreamp).c_str(), player.PreampDb,
                             FMOD_LOUDNESS_PREAMP_MIN, FMOD_LOUDNESS_PREAMP_MAX);
  player.VolumeStep =
      NumberIn(TextOf(hDlg, diStep).c_str(), player.VolumeStep, MinVolumeStep, MaxVolumeStep);
  TTraceOptions& trace = Choice.Trace;
  trace.Enabled = Checked(hDlg, diTrace);
  // The limits 0 to 255 make the cast to eight bits lossless.
  trace.FromSeverity = static_cast<std::uint8_t>(
      NumberIn(TextOf(hDlg, diSeverity).c_str(), trace.FromSeverity, 0, 255));
  trace.FileName = TextOf(hDlg, diTraceFile);
  const std::size_t start = trace.FileName.find_first_not_of(' ');
  const std::size_t end = trace.FileName.find_last_not_of(' ');
  // Trims spaces at both ends and keeps those inside: "  a.log " has start 2 and end 6, so 5
  // characters remain. A field of spaces only becomes empty.
  trace.FileName = start == std::string::npos ? "" : trace.FileName.substr(start, end - start + 1);
}

// Called by the host, so no exception may leave it. The two handled clicks return 1; everything
// else, closing included, goes on to the default procedure.
intptr_t ConfigProc(HANDLE32 hDlg, int32_t Msg, int32_t Param1, intptr_t Param2) {
  try {
    if (Msg == DN_BTNCLICK && Param1 == diMode) {
      Choice.Mode =
          static_cast<TPlayMode>((static_cast<std::uint32_t>(Choice.Mode) + 1) % PlayModeCount);
      const std::string label = PlayModeLabel(Choice.Mode);
      StartupInfo.SendDlgMessage(hDlg, DM_SETTEXTPTR, diMode,
                                 reinterpret_cast<intptr_t>(label.c_str()));
      return 1;
    }
    if (Msg == DN_BTNCLICK && Param1 == diLoudness) {
      Choice.Player.Loudness = static_cast<TLoudnessSetting>(
          (static_cast<std::uint32_t>(Choice.Player.Loudness) + 1) % LoudnessCount);
      const std::string label = LoudnessLabel(Choice.Player.Loudness);
      StartupInfo.SendDlgMessage(hDlg, DM_SETTEXTPTR, diLoudness,
                                 reinterpret_cast<intptr_t>(label.c_str()));
      return 1;
    }
    // The fields are read here because the dialog still exists to answer messages; after DialogEx
    // returns it does not.
    if (Msg == DN_CLOSE && Param1 == diOk) ReadChoice(hDlg);
  } catch (...) {
    // a field not read keeps what it showed
  }
  return StartupInfo.DefDlgProc(hDlg, Msg, Param1, Param2);
}

// Uses and stores what changed.
void Apply(const TChoice& Before) {
  if (Choice.Mode != Before.Mode) PlayerSetMode(Choice.Mode);
  const TPlayerOptions& now = Choice.Player;
  const TPlayerOptions& was = Before.Player;
  // A new player option needs a comparison here too, or changing it alone would never reach
  // PlayerSetOptions.
  if (now.AutoPlay != was.AutoPlay || now.Resume != was.Resume || now.Loudness != was.Loudness ||
      now.PreampDb != was.PreampDb || now.VolumeStep != was.VolumeStep) {
    PlayerSetOptions(now);
  }
  if (Choice.Trace.Enabled != Before.Trace.Enabled ||
      Choice.Trace.FromSeverity != Before.Trace.FromSeverity ||
      Choice.Trace.FileName != Before.Trace.FileName) {
    TraceSetOptions(Choice.Trace);
  }
}

}  // namespace

void DoConfigDialog() {
  if (StartupInfo.DialogEx == nullptr) return;
  TraceLog("", trFunctionEnter, "DoConfigDialog", 128);
  Choice = {PlayerGetMode(), PlayerGetOptions(), TraceGetOptions()};
  // Must be copied before the dialog runs, as clicks alter Choice at once.
  const TChoice before = Choice;

  // Labels on the left, values in one column after the longest label.
  const TFarMsg labels[] = {MsgConfigMode, MsgConfigLoudness, MsgConfigPreamp, MsgConfigStep,
                            MsgConfigSeverity};
  std::int32_t labelWidth = 0;
  for (const TFarMsg label : labels) labelWidth = std::max(labelWidth, TextLength(GetMsg(label)));
  // Labels start at column 5 with a gap of 2 after the longest: a width of 20 puts the values at
  // column 27. The trace file's label is not measured, as its field has a row of its own.
  const std::int32_t valueX = 5 + labelWidth + 2;
  const std::string modeLabel = PlayModeLabel(Choice.Mode);
  const std::string loudnessLabel = LoudnessLabel(Choice.Player.Loudness);
  const std::int32_t valueWidth = std::max({TextLength(modeLabel), TextLength(loudnessLabel), 8});
  const std::int32_t width = std::max(64, valueX + valueWidth + 6);
  constexpr std::int32_t height = 17;

  TFarDialogItem items[diCount] = {};
  const auto item = [&](int Index, int Type, int X1, int Y1, int X2, std::string_view Text,
                        std::uint32_t Flags = 0) {
    items[Index].ItemType = Type;
    items[Index].X1 = X1;
    items[Index].Y1 = Y1;
    items[Index].X2 = X2;
    // Only the box spans several rows, from 1 to 17 - 2 = 15.
    items[Index].Y2 = Type == DI_DOUBLEBOX ? height - 2 : Y1;
    items[Index].Flags = Flags;
    CopyTextField(items[Index].Data, sizeof items[Index].Data, Text);
  };
  const auto number = [](std::int32_t Value) { return std::to_string(Value); };
  const TPlayerOptions& player = Choice.Player;
  item(diBox, DI_DOUBLEBOX, 3, 1, width - 4, GetMsg(MsgConfigTitle));
  item(diModeLabel, DI_TEXT, 5, 2, 0, GetMsg(MsgConfigMode));
  item(diMode, DI_BUTTON, valueX, 2, 0, modeLabel, DIF_NOBRACKETS | DIF_BTNNOCLOSE);
  items[diMode].Focus = 1;
  item(diAutoPlay, DI_CHECKBOX, 5, 3, 0, GetMsg(MsgConfigAutoPlay));
  items[diAutoPlay].Param.Selected = player.AutoPlay ? 1 : 0;
  item(diResume, DI_CHECKBOX, 5, 4, 0, GetMsg(MsgConfigResume));
  items[diResume].Param.Selected = player.Resume ? 1 : 0;
  item(diLoudnessLabel, DI_TEXT, 5, 5, 0, GetMsg(MsgConfigLoudness));
  // LoudnessLabel supplies its own brackets, so the host must add none; DIF_BTNNOCLOSE keeps the
  // dialog open while clicks cycle the setting.
  item(diLoudness, DI_BUTTON, valueX, 5, 0, loudnessLabel, DIF_NOBRACKETS | DIF_BTNNOCLOSE);
  item(diPreampLabel, DI_TEXT, 5, 6, 0, GetMsg(MsgConfigPreamp));
  item(diPreamp, DI_EDIT, valueX, 6, valueX + 5, number(player.PreampDb));
  item(diStepLabel, DI_TEXT, 5, 7, 0, GetMsg(MsgConfigStep));
  item(diStep, DI_EDIT, valueX, 7, valueX + 5, number(player.VolumeStep));
  item(diTraceSeparator, DI_TEXT, 3, 8, 0, "", DIF_SEPARATOR);
  item(diTrace, DI_CHECKBOX, 5, 9, 0, GetMsg(MsgConfigTrace));
  items[diTrace].Param.Selected = Choice.Trace.Enabled ? 1 : 0;
  item(diSeverityLabel, DI_TEXT, 5, 10, 0, GetMsg(MsgConfigSeverity));
  item(diSeverity, DI_EDIT, valueX, 10, valueX + 5, number(Choice.Trace.FromSeverity));
  item(diTraceFileLabel, DI_TEXT, 5, 11, 0, GetMsg(MsgConfigTraceFile));
  item(diTraceFile, DI_EDIT, 5, 12, width - 6, Choice.Trace.FileName);
  item(diButtonSeparator, DI_TEXT, 3, 13, 0, "", DIF_SEPARATOR);
  // The two buttons centred as a group: "[ OK ]" and "[ Cancel ]" with a space between.
  const std::string ok = GetMsg(MsgConfigOk);
  const std::string cancel = GetMsg(MsgCancelButton);
  // The '&' marks the hotkey and takes no column, while the brackets and their spaces add 4. "OK"
  // and "&Cancel" give 6 and 10, so at width 64 they start at columns 23 and 30.
  const std::int32_t okWidth = TextLength(ok) - (ok.find('&') != std::string::npos) + 4;
  const std::int32_t cancelWidth = TextLength(cancel) - (cancel.find('&') != std::string::npos) + 4;
  const std::int32_t okX = (width - okWidth - 1 - cancelWidth) / 2;
  item(diOk, DI_BUTTON, okX, 14, 0, ok);
  items[diOk].DefaultButton = 1;
  item(diCancel, DI_BUTTON, okX + okWidth + 1, 14, 0, cancel);

  const int32_t pressed =
      StartupInfo.DialogEx(StartupInfo.ModuleNumber, -1, -1, width, height, "Configuration", items,
                           diCount, 0, 0, ConfigProc, 0);
  // Any other result drops the edits, including mode and loudness clicks already held in Choice.
  if (pressed == diOk) Apply(before);
  TraceLog("", trFunctionLeave, "DoConfigDialog", 128);
}
