// Dialog.h: the dialog engine: modal dialogs built from TFarDialogItem arrays, driven by a
// dialog procedure (the DialogEx service, and the host's own dialogs).
//
// Dialog handles are checked 32-bit ids. SendDlgMessage works from any thread; the procedure
// is always called on the caller's thread and never with a host lock held. Once the procedure
// accepted DN_CLOSE it gets no further message, and a message for a closed dialog returns 0.
#pragma once

#include <string>
#include <vector>

#include "Plugin.h"

namespace lv {

struct DialogOptions {
  bool warning = false;       // warning colours (message boxes)
  std::string helpTopic;      // F1, through DN_HELP
  int32_t pluginNumber = -1;  // whose help file the topic is in (-1: the host's)
  bool shadow = true;
  // Left/Right move between buttons, plain letters are hot keys, and keys typed before the box
  // showed are not its answer (Window::setIgnoresTypeAhead).
  bool messageBox = false;
};

// Runs the dialog modally on the calling thread. x1/y1 = -1 centre it, x2/y2 then being the
// width and height; otherwise x1..x2, y1..y2 are absolute and inclusive. The items are copied;
// when `result` is given it receives their final state (texts, check marks). Returns the index
// of the item that closed the dialog, or -1 (Esc, or no UI running).
int runDialog(int x1, int y1, int x2, int y2, const TFarDialogItem* items, int count,
              FARWINDOWPROC proc, intptr_t param, const DialogOptions& options,
              std::vector<TFarDialogItem>* result = nullptr);

// The engine's side of SendDlgMessage and DefDlgProc.
intptr_t sendDialogMessage(HANDLE32 dialog, int32_t msg, int32_t param1, intptr_t param2);
intptr_t defaultDialogProc(HANDLE32 dialog, int32_t msg, int32_t param1, intptr_t param2);

// Fills a TFarDialogItem (zeroed, with the text copied and cut at a character boundary).
TFarDialogItem makeItem(int type, int x1, int y1, int x2, int y2, const std::string& text,
                        uint32_t flags = 0);

int openDialogCount();  // dialogs whose handles are valid (tests)

}  // namespace lv
