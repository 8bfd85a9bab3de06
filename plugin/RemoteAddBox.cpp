// RemoteAddBox.cpp: the remote add's progress dialog and the thread that shows it.
#include "plugin/RemoteAddBox.h"

#include <array>
#include <chrono>
#include <string>

#include "ConsoleText.h"
#include "playlist/PlaylistMessages.h"
#include "plugin/RemoteMessages.h"
#include "plugin/core/StartupInfo.h"
#include "plugin/core/TextField.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An add quicker than this shows no box.
constexpr auto ShowAfter = 500ms;
// Least time between two updates of the box.
constexpr auto RefreshEvery = 100ms;

constexpr int Width = 66;      // the dialog, frame and margin included
constexpr int TextWidth = 56;  // columns of a text line inside the frame

enum : int { diBox, diLooked, diRead, diFolder, diStop, diKeep, diHide, diCount };

// The end of Text in at most Columns columns, "…" in front when its start was cut off (a
// folder's end says most).
std::string Tail(std::string_view Text, int Columns) {
  namespace text = lirovanto::text;
  if (text::textColumns(Text) <= Columns) return std::string(Text);
  while (!Text.empty() && text::textColumns(Text) > Columns - 1) {
    Text.remove_prefix(text::decodeAt(Text, 0).length);
  }
  return "…" + std::string(Text);
}

// The texts of the three progress lines.
std::array<std::string, 3> Lines(const TAddProgress& Progress) {
  const std::string total = Progress.Total > 0 ? std::to_string(Progress.Total) : "…";
  return {FilledMsg(MsgAddLooked, std::to_string(Progress.Looked)),
          FilledMsg(MsgAddRead, std::to_string(Progress.Read), total),
          Tail(lirovanto::text::escapeControls(Progress.Folder), TextWidth)};
}

// A button's width on screen: "[ " and " ]" around its label, whose '&' is not shown.
int ButtonWidth(const char* Label) {
  const std::string text = Label;
  const int marks = text.find('&') != std::string::npos ? 1 : 0;
  return lirovanto::text::textColumns(text) - marks + 4;
}

}  // namespace

TRemoteAddBox::TRemoteAddBox(TStopped Stopped)
    : Stopped_(std::move(Stopped)), Thread_([this] { Show(); }) {}

TRemoteAddBox::~TRemoteAddBox() { Close(); }

void TRemoteAddBox::Update(const TAddProgress& Progress) {
  HANDLE32 dialog = 0;
  {
    std::lock_guard lock(Lock_);
    Progress_ = Progress;
    const Clock::time_point now = Clock::now();
    if (Dialog_ == 0 || now - LastRefresh_ < RefreshEvery) return;
    LastRefresh_ = now;
    dialog = Dialog_;
  }
  Refresh(dialog);
}

void TRemoteAddBox::Close() {
  HANDLE32 dialog = 0;
  {
    std::lock_guard lock(Lock_);
    Closed_ = true;
    dialog = Dialog_;
  }
  Changed_.notify_all();
  // A dialog that has not reached DN_INITDIALOG yet closes itself there.
  if (dialog != 0 && StartupInfo.SendDlgMessage != nullptr)
    StartupInfo.SendDlgMessage(dialog, DM_CLOSE, -1, 0);
  if (Thread_.joinable()) Thread_.join();
}

void TRemoteAddBox::Refresh(HANDLE32 Dialog) {
  TAddProgress progress;
  {
    std::lock_guard lock(Lock_);
    progress = Progress_;
  }
  const std::array<std::string, 3> lines = Lines(progress);
  for (int i = 0; i < 3; ++i) {
    StartupInfo.SendDlgMessage(Dialog, DM_SETTEXTPTR, diLooked + i,
                               reinterpret_cast<intptr_t>(lines[static_cast<size_t>(i)].c_str()));
  }
}

intptr_t TRemoteAddBox::Proc(HANDLE32 Dialog, int32_t Msg, int32_t Param1, intptr_t Param2) {
  if (Msg == DN_INITDIALOG) {
    auto* box = reinterpret_cast<TRemoteAddBox*>(Param2);
    bool closed = false;
    {
      std::lock_guard lock(box->Lock_);
      box->Dialog_ = Dialog;
      closed = box->Closed_;
    }
    if (closed) StartupInfo.SendDlgMessage(Dialog, DM_CLOSE, -1, 0);
  }
  return StartupInfo.DefDlgProc(Dialog, Msg, Param1, Param2);
}

void TRemoteAddBox::Show() {
  TAddProgress progress;
  {
    std::unique_lock lock(Lock_);
    if (Changed_.wait_for(lock, ShowAfter, [this] { return Closed_; })) return;
    progress = Progress_;
  }
  if (StartupInfo.DialogEx == nullptr || StartupInfo.SendDlgMessage == nullptr) return;
  TFarDialogItem items[diCount] = {};
  const auto item = [&](int Index, int Type, int X1, int Y1, int X2, const std::string& Text) {
    items[Index].ItemType = Type;
    items[Index].X1 = X1;
    items[Index].Y1 = Y1;
    items[Index].X2 = X2;
    items[Index].Y2 = Y1;
    CopyTextField(items[Index].Data, sizeof items[Index].Data, Text.c_str());
  };
  item(diBox, DI_DOUBLEBOX, 3, 1, Width - 4, GetMsg(MsgAddingTitle));
  items[diBox].Y2 = 7;
  const std::array<std::string, 3> lines = Lines(progress);
  for (int i = 0; i < 3; ++i)
    item(diLooked + i, DI_TEXT, 5, 2 + i, 5 + TextWidth - 1, lines[static_cast<size_t>(i)]);
  // The buttons side by side, centred under the text.
  const std::array<const char*, 3> labels = {GetMsg(MsgStopButton), GetMsg(MsgKeepReadButton),
                                             GetMsg(MsgHideButton)};
  int row = -1;
  for (const char* label : labels) row += ButtonWidth(label) + 1;
  int x = (Width - row) / 2;
  for (int i = 0; i < 3; ++i) {
    item(diStop + i, DI_BUTTON, x, 6, 0, labels[static_cast<size_t>(i)]);
    x += ButtonWidth(labels[static_cast<size_t>(i)]) + 1;
  }
  items[diHide].Focus = 1;
  items[diHide].DefaultButton = 1;
  const int32_t pressed =
      StartupInfo.DialogEx(StartupInfo.ModuleNumber, -1, -1, Width, 9, "AddSummary", items, diCount,
                           0, 0, &TRemoteAddBox::Proc, reinterpret_cast<intptr_t>(this));
  bool closed = false;
  {
    std::lock_guard lock(Lock_);
    Dialog_ = 0;
    closed = Closed_;
  }
  if (!closed && (pressed == diStop || pressed == diKeep)) Stopped_(pressed == diKeep);
}
