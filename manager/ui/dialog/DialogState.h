// DialogState.h: one open dialog's state and the engine's internal functions, shared by the
// files of the dialog engine (not part of its public interface).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen/Geometry.h"
#include "ui/Dialog.h"
#include "ui/Window.h"

namespace lv::dialog {

struct ItemState {
  TFarDialogItem item{};  // Data holds the current text
  int drawnWidth = 0;     // columns the last draw covered, so a shorter text clears the rest
  int editCursor = 0;     // DI_EDIT: cursor, in characters
  int editScroll = 0;
};

// One open dialog. Shared by the owner thread's loop, the handle registry and every thread
// that is inside SendDlgMessage for it, so it lives until the last of them lets go.
struct DialogState : std::enable_shared_from_this<DialogState> {
  HANDLE32 handle = 0;
  FARWINDOWPROC proc = nullptr;
  intptr_t param = 0;
  DialogOptions options;
  std::thread::id owner;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // as given, for re-centring
  std::atomic<LayerId> layer{0};

  // drawMutex serialises painting into the layer (taken before `mutex`). Neither is held while
  // the procedure runs; the screen's lock may be taken under them (docs/locking.md).
  std::mutex drawMutex;
  // mutex guards everything below.
  std::mutex mutex;
  std::condition_variable idleCv;  // inFlight reached 0
  std::vector<ItemState> items;
  int focus = -1;
  Rect rect;
  uint8_t background = 0x70;
  bool closing = false;      // DN_CLOSE under way: other threads are turned away
  bool closed = false;       // close accepted: no further message
  int inFlight = 0;          // calls of other threads inside the dialog
  Window* window = nullptr;  // while its loop runs

  bool isOwner() const { return std::this_thread::get_id() == owner; }
};

// Dialog.cpp: calls the dialog procedure on this thread, with no lock held.
intptr_t callProc(DialogState& d, int32_t msg, int32_t p1, intptr_t p2);

// Layout.cpp (d.mutex held).
bool isBox(int type);
std::string itemText(const ItemState& s);
int labelWidth(const TFarDialogItem& it);
bool autoSized(const TFarDialogItem& it);
Rect relRect(const DialogState& d, int i);  // relative to the dialog
Rect absRect(const DialogState& d, int i);
bool focusable(const ItemState& s);
int colorIndex(const DialogState& d, int normal, int warning);
intptr_t defaultColours(const DialogState& d, int i);
Rect placeDialog(const DialogState& d, Size screen);

// Paint.cpp (no lock held; they take drawMutex and mutex).
void drawItem(DialogState& d, int i, bool repaintAbove);
void drawAll(DialogState& d);

// Focus.cpp (owner thread).
void setFocus(DialogState& d, int to);
void fixFocus(DialogState& d);
void moveFocus(DialogState& d, int step);
void pressButton(DialogState& d, int i);
void showHelp(DialogState& d);
int hotKeyItem(DialogState& d, int key);
void activateHotKey(DialogState& d, int i, int key);
bool editKey(DialogState& d, int key);
void tryClose(DialogState& d, int code);

// Window.cpp: the window that runs the dialog's loop.
std::unique_ptr<Window> makeDialogWindow(std::shared_ptr<DialogState> d);

// Messages.cpp.
void copyText(ItemState& st, const char* src, size_t len);
intptr_t hostMessage(DialogState& d, int32_t msg, int32_t p1, intptr_t p2);
intptr_t defaultFor(DialogState* d, int32_t msg, int32_t p1, intptr_t p2);

}  // namespace lv::dialog
