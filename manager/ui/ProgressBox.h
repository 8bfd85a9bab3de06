// ProgressBox.h: a message box without buttons that stays on the screen while the thread that
// showed it goes on working (the Message service with no buttons).
//
// The box is a screen layer of its own, not a window: it takes no keys and runs no loop. It
// lasts until the next such box takes its place, a window opens, or the thread that showed it
// runs its window loop again (its plugin call has returned).
#pragma once

#include "ui/MessageBox.h"

namespace lv {

class Ui;

// Shows the box centred on top of the screen and returns at once. The box's buttons are
// ignored. False when no UI runs. Any thread.
bool showProgressBox(const MessageBoxSetup& setup);

// Removes the box: any box, or only one this thread showed. Called by the UI core; takes the
// box's lock, then the screen's, so the caller holds no lock of the UI core.
void hideProgressBox(Ui& ui);
void hideProgressBoxOfThisThread(Ui& ui);

}  // namespace lv
