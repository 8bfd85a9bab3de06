// FakeDialog.h: a dialog engine in miniature for the fake host, enough to run the player
// window's dialog procedure.
//
// It keeps its own copy of the items, answers the DM_ messages the window sends (item state,
// texts, rectangles; DM_SHOWITEM brings DN_DRAWDLGITEM on the calling thread; DM_USER and up
// reach the procedure), and runs a script on the main thread in place of a user. The focus
// follows the host's rule: disabling the focused item moves it to the next item that can
// have it. Like the real
// host it calls the procedure on the caller's thread with no lock held, and once DN_CLOSE is
// accepted it calls the procedure no more.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeHost.h"

class FakeDialog {
 public:
  static constexpr int16_t Left = 10, Top = 5;  // where the host put the dialog
  using TScript = std::function<void(FakeDialog&)>;

  // Answers Host's DialogEx by running Script between DN_INITDIALOG and the close.
  FakeDialog(FakeHost& Host, TScript Script) : Host_(Host), Script_(std::move(Script)) {
    Host_.SetDialogRunner([this](HANDLE32 hDlg, FARWINDOWPROC Proc, TFarDialogItem* Items,
                                 int32_t Count) { return Run(hDlg, Proc, Items, Count); });
    Host_.SetSendDlgMessageHandler([this](HANDLE32 hDlg, int32_t Msg, int32_t P1, intptr_t P2) {
      return OnSend(hDlg, Msg, P1, P2);
    });
    Host_.SetDefDlgProcHandler([this](HANDLE32, int32_t Msg, int32_t, intptr_t) -> intptr_t {
      return Msg == DN_CLOSE ? CloseAnswer_.load() : 0;
    });
  }
  ~FakeDialog() {
    Host_.SetDialogRunner(nullptr);
    Host_.SetSendDlgMessageHandler(nullptr);
    Host_.SetDefDlgProcHandler(nullptr);
  }
  FakeDialog(const FakeDialog&) = delete;
  FakeDialog& operator=(const FakeDialog&) = delete;

  // ---- Behaviour ----
  void SetCloseAnswer(intptr_t Answer) { CloseAnswer_ = Answer; }  // DefDlgProc on DN_CLOSE
  // The user moves the focus to Item (with Tab or the mouse).
  void MoveFocus(int32_t Item) {
    std::lock_guard lock(Lock_);
    Focus_ = Item;
  }

  // ---- What the script does, on the main thread ----
  intptr_t Deliver(int32_t Msg, int32_t Param1 = 0, intptr_t Param2 = 0) {
    return Call(Msg, Param1, Param2);
  }
  // DN_CLOSE for Item; true when the procedure let the dialog close.
  bool Close(int32_t Item) {
    const bool accepted = Deliver(DN_CLOSE, Item) != 0;
    if (accepted) {
      std::lock_guard lock(Lock_);
      Closed_ = true;
      Result_ = Item;
    }
    return accepted;
  }
  // Waits until Count more DM_REFRESH messages have been handled by the procedure; false when
  // they do not come at all (the guard against a hang is generous, not a measure of speed).
  bool WaitForRefreshes(int Count) {
    std::unique_lock lock(Lock_);
    const int target = Refreshes_ + Count;
    return Changed_.wait_for(lock, std::chrono::seconds(60), [&] { return Refreshes_ >= target; });
  }

  // Holds other threads inside DM_GETDLGRECT (a refresh under way) until ReleaseRefreshes.
  void HoldRefreshes() {
    std::lock_guard lock(Lock_);
    Hold_ = true;
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(Lock_);
    return Changed_.wait_for(lock, std::chrono::seconds(60), [&] { return Held_; });
  }
  void ReleaseRefreshes() {
    std::lock_guard lock(Lock_);
    Hold_ = false;
    Changed_.notify_all();
  }

  // ---- State ----
  HANDLE32 Handle() const { return Handle_; }
  int32_t Width() const { return Width_; }
  TFarDialogItem Item(int32_t Index) const {
    std::lock_guard lock(Lock_);
    return Items_.at(static_cast<std::size_t>(Index));
  }
  std::string Text(int32_t Index) const { return Item(Index).Data; }
  bool Disabled(int32_t Index) const { return (Item(Index).Flags & DIF_DISABLE) != 0; }
  int32_t Focused() const {
    std::lock_guard lock(Lock_);
    return Focus_;
  }
  int Refreshes() const {
    std::lock_guard lock(Lock_);
    return Refreshes_;
  }

 private:
  int32_t Run(HANDLE32 hDlg, FARWINDOWPROC Proc, TFarDialogItem* Items, int32_t Count) {
    {
      std::lock_guard lock(Lock_);
      Handle_ = hDlg;
      MainThread_ = std::this_thread::get_id();
      Proc_ = Proc;
      Items_.assign(Items, Items + Count);
      for (int32_t i = 0; i < Count && Focus_ < 0; ++i) {
        if (Items[i].Focus != 0) Focus_ = i;
      }
      Width_ = Count > 0 ? Items[0].X2 + 4 : 0;
    }
    Deliver(DN_INITDIALOG, 0, 0);
    if (Script_) Script_(*this);
    bool closed = false;
    {
      std::lock_guard lock(Lock_);
      closed = Closed_;
    }
    if (!closed) Close(-1);
    std::lock_guard lock(Lock_);
    return Result_;
  }

  intptr_t Call(int32_t Msg, int32_t Param1, intptr_t Param2) {
    FARWINDOWPROC proc = nullptr;
    {
      std::lock_guard lock(Lock_);
      if (Closed_) return 0;
      proc = Proc_;
    }
    const intptr_t result = proc != nullptr ? proc(Handle_, Msg, Param1, Param2) : 0;
    if (Msg == DM_REFRESH) {
      std::lock_guard lock(Lock_);
      ++Refreshes_;
      Changed_.notify_all();
    }
    return result;
  }

  bool ValidItem(int32_t Index) const {
    return Index >= 0 && static_cast<std::size_t>(Index) < Items_.size();
  }

  bool Focusable(int32_t Index) const {
    const TFarDialogItem& item = Items_[static_cast<std::size_t>(Index)];
    if ((item.Flags & (DIF_DISABLE | DIF_NOFOCUS | DIF_HIDDEN)) != 0) return false;
    return item.ItemType == DI_BUTTON || item.ItemType == DI_EDIT || item.ItemType == DI_CHECKBOX ||
           item.ItemType == DI_USERCONTROL;
  }

  // Moves the focus off an item that can no longer have it, to the next one that can.
  void FixFocus() {
    const auto count = static_cast<int32_t>(Items_.size());
    if (Focus_ < 0 || Focusable(Focus_)) return;
    for (int32_t k = 1; k <= count; ++k) {
      if (Focusable((Focus_ + k) % count)) {
        Focus_ = (Focus_ + k) % count;
        return;
      }
    }
    Focus_ = -1;
  }

  intptr_t OnSend(HANDLE32 hDlg, int32_t Msg, int32_t P1, intptr_t P2) {
    if (hDlg != Handle_) {
      ADD_FAILURE() << "message " << Msg << " for a foreign dialog " << hDlg;
      return 0;
    }
    if (Msg >= DM_USER) return Call(Msg, P1, P2);
    {
      std::unique_lock lock(Lock_);
      if (Msg == DM_GETDLGRECT && Hold_ && std::this_thread::get_id() != MainThread_) {
        Held_ = true;
        Changed_.notify_all();
        Changed_.wait(lock, [&] { return !Hold_; });
        Held_ = false;
      }
      if (Closed_) return 0;
    }
    switch (Msg) {
      case DM_GETDLGRECT: {
        auto* rect = reinterpret_cast<SMALL_RECT*>(P2);
        *rect = {Left, Top, static_cast<int16_t>(Left + Width_ - 1),
                 static_cast<int16_t>(Top + 13 - 1)};
        return 1;
      }
      case DM_GETITEMPOSITION: {
        std::lock_guard lock(Lock_);
        if (!ValidItem(P1)) return 0;
        const TFarDialogItem& item = Items_[static_cast<std::size_t>(P1)];
        *reinterpret_cast<SMALL_RECT*>(P2) = {
            static_cast<int16_t>(item.X1), static_cast<int16_t>(item.Y1),
            static_cast<int16_t>(item.X2), static_cast<int16_t>(item.Y2)};
        return 1;
      }
      case DM_GETDLGITEM: {
        std::lock_guard lock(Lock_);
        if (!ValidItem(P1)) return 0;
        *reinterpret_cast<TFarDialogItem*>(P2) = Items_[static_cast<std::size_t>(P1)];
        reinterpret_cast<TFarDialogItem*>(P2)->Focus = P1 == Focus_ ? 1 : 0;
        return 1;
      }
      case DM_SETDLGITEM: {
        std::lock_guard lock(Lock_);
        if (!ValidItem(P1)) return 0;
        const auto* in = reinterpret_cast<const TFarDialogItem*>(P2);
        TFarDialogItem& item = Items_[static_cast<std::size_t>(P1)];
        item.Flags = in->Flags;
        std::memcpy(item.Data, in->Data, sizeof item.Data);
        FixFocus();
        return 1;
      }
      case DM_SETFOCUS: {
        std::lock_guard lock(Lock_);
        if (!ValidItem(P1) || !Focusable(P1)) return 0;
        Focus_ = P1;
        return 1;
      }
      case DM_GETFOCUS: {
        std::lock_guard lock(Lock_);
        return Focus_;
      }
      case DM_SETTEXTPTR: {
        std::lock_guard lock(Lock_);
        if (!ValidItem(P1)) return 0;
        TFarDialogItem& item = Items_[static_cast<std::size_t>(P1)];
        std::strncpy(item.Data, reinterpret_cast<const char*>(P2), sizeof item.Data - 1);
        return 1;
      }
      case DM_SETTEXT: {
        std::lock_guard lock(Lock_);
        if (!ValidItem(P1)) return 0;
        const auto* data = reinterpret_cast<const TFarDialogItemData*>(P2);
        TFarDialogItem& item = Items_[static_cast<std::size_t>(P1)];
        std::memset(item.Data, 0, sizeof item.Data);
        const auto length =
            std::min<std::size_t>(static_cast<std::size_t>(data->PtrLength), sizeof item.Data - 1);
        std::memcpy(item.Data, data->PtrData, length);
        return static_cast<intptr_t>(length);
      }
      case DM_SHOWITEM: {
        {
          std::lock_guard lock(Lock_);
          if (!ValidItem(P1)) return 0;
          Items_[static_cast<std::size_t>(P1)].Flags &= ~DIF_HIDDEN;
        }
        Call(DN_DRAWDLGITEM, P1, 0);
        return 1;
      }
      default: return 0;
    }
  }

  FakeHost& Host_;
  TScript Script_;
  std::atomic<intptr_t> CloseAnswer_{1};

  mutable std::mutex Lock_;  // guards everything below
  std::condition_variable Changed_;
  HANDLE32 Handle_ = 0;
  FARWINDOWPROC Proc_ = nullptr;
  std::vector<TFarDialogItem> Items_;
  int32_t Width_ = 0;
  bool Closed_ = false;
  int32_t Result_ = -1;
  int32_t Focus_ = -1;
  int Refreshes_ = 0;
  std::thread::id MainThread_;
  bool Hold_ = false, Held_ = false;
};
