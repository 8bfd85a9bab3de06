// RefreshThreadTest.cpp: one refresh thread per open player window, started by its first
// message and gone when the window is; the window under load from both threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "FarKeys.h"
#include "PlayerWindowFixture.h"
#include "player_window/RefreshThread.h"
#include "registry.h"

namespace {

using RefreshThreadTest = PlayerWindowTest;

int RefreshSends(const FakeHost& Host) {
  int sends = 0;
  for (const auto& call : Host.SendDlgMessageCalls()) sends += call.Msg == DM_REFRESH ? 1 : 0;
  return sends;
}

TEST_F(RefreshThreadTest, OneThreadPerWindowStoppedWithIt) {
  SetPlaylist(2);
  Start(0);
  for (int window = 0; window < 3; ++window) {
    const std::size_t before = RefreshTestThreadsStarted();
    HANDLE32 handle = 0;
    RunWindow([&](FakeDialog& Dialog) {
      handle = Dialog.Handle();
      for (int i = 0; i < 20; ++i) Dialog.Deliver(DN_ENTERIDLE);
      ASSERT_TRUE(Dialog.WaitForRefreshes(3));
      EXPECT_EQ(RefreshTestThreadsStarted(), before + 1);
    });
    EXPECT_EQ(RefreshTestThreadsStarted(), before + 1);
    // Every refresh went to this window's handle, and none is sent once it is gone.
    for (const auto& call : Host.SendDlgMessageCalls()) EXPECT_EQ(call.hDlg, handle);
    const int sends = RefreshSends(Host);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(RefreshSends(Host), sends);
    Host.ClearCalls();
  }
}

TEST_F(RefreshThreadTest, RefusedCloseKeepsRefreshing) {
  RunWindow([](FakeDialog& Dialog) {
    Dialog.SetCloseAnswer(0);
    EXPECT_FALSE(Dialog.Close(-1));
    ASSERT_TRUE(Dialog.WaitForRefreshes(3));
    Dialog.SetCloseAnswer(1);
    EXPECT_TRUE(Dialog.Close(-1));
  });
}

TEST_F(RefreshThreadTest, CloseDoesNotWaitForARefreshUnderWay) {
  SetPlaylist(1);
  Start(0);
  RunWindow([](FakeDialog& Dialog) {
    Dialog.HoldRefreshes();
    // A refresh calls the host only for a change: a repaint of the window makes the next one
    // draw everything.
    Dialog.Deliver(DN_DRAWDIALOG);
    const bool held = Dialog.WaitUntilHeld();
    EXPECT_TRUE(held);
    if (held) {
      EXPECT_TRUE(Dialog.Close(-1));  // while the refresh thread is inside the host
    }
    Dialog.ReleaseRefreshes();
  });
  // The window waited for its thread after the close: nothing is sent any more.
  const int sends = RefreshSends(Host);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RefreshSends(Host), sends);
}

TEST_F(RefreshThreadTest, MessageAfterTheCloseStartsNothing) {
  HANDLE32 handle = 0;
  RunWindow([&](FakeDialog& Dialog) {
    handle = Dialog.Handle();
    ASSERT_TRUE(Dialog.WaitForRefreshes(1));
  });
  // A careless host that still calls the procedure: no new thread for the dead window, and a
  // late refresh does no work.
  const std::size_t started = RefreshTestThreadsStarted();
  Host.ClearCalls();
  EXPECT_EQ(PlayerDialogCallBack(handle, DM_REFRESH, 0, 0), 0);
  PlayerDialogCallBack(handle, DN_ENTERIDLE, 0, 0);
  EXPECT_EQ(RefreshTestThreadsStarted(), started);
  EXPECT_TRUE(Host.SendDlgMessageCalls().empty());
}

// The playback monitor runs too, and every track ends at once, so it moves on by itself.
class RefreshWithMonitorTest : public PlayerWindowTest {
 protected:
  RefreshWithMonitorTest() : PlayerWindowTest(true) {}
};

// The user presses everything while the window refreshes and playback moves on; run under the
// sanitizers this shows that the window's state and the playing state are shared soundly.
TEST_F(RefreshWithMonitorTest, ButtonsKeysAndClicksWhileRefreshing) {
  SetPlaylist(4);
  Start(0);
  FakeSound::SetPlaying(false);
  MOUSE_EVENT_RECORD mouse{};
  const std::size_t before = RefreshTestThreadsStarted();
  constexpr int Windows = 10;
  for (int window = 0; window < Windows; ++window) {
    RunWindow([&](FakeDialog& Dialog) {
      for (int i = 0; i < 40; ++i) {
        const int32_t buttons[] = {idNext,  idPlayPause, idPrev,      idFForw,
                                   idRewnd, idStop,      idPlayPause, idNext};
        Dialog.Deliver(DN_BTNCLICK, buttons[i % 8]);
        Dialog.Deliver(DN_KEY, idPlayPause, i % 2 == 0 ? KEY_ADD : KEY_SUBTRACT);
        mouse.dwMousePosition.X = static_cast<int16_t>(i % 19);
        Dialog.Deliver(DN_MOUSECLICK, idProgress, reinterpret_cast<intptr_t>(&mouse));
        if (i % 10 == 0) {
          SetPlaylist(4 - i / 10, 0);  // the playlist changes under the window
          ASSERT_TRUE(Dialog.WaitForRefreshes(1));
        }
      }
    });
    Host.ClearCalls();
    FakeSound::ClearCalls();
  }
  EXPECT_EQ(RefreshTestThreadsStarted(), before + Windows);
}

// The deepest stack the refresh thread used: traced on every record and raising a box; and
// with the plugin's registry key missing, when every trace record reads the registry again.
TEST_F(RefreshThreadTest, StackFitsTheThread) {
  SetPlaylist(2);
  Start(0);
  FakeSound::SetLengthResult(FMOD_ERR_FILE_BAD);
  RunWindow([](FakeDialog& Dialog) { ASSERT_TRUE(Dialog.WaitForRefreshes(5)); });
  ASSERT_EQ(Host.MessageCalls().size(), 1u);  // the box came from the refresh thread
  const std::size_t tracing = RefreshTestStackUsed();

  std::string error;
  ASSERT_EQ(lirovanto::registry::delete_key_tree("\\Software\\Far\\Plugins\\Lirovanto", error),
            lirovanto::registry::Status::ok)
      << error;
  TraceReset();
  RunWindow([](FakeDialog& Dialog) { ASSERT_TRUE(Dialog.WaitForRefreshes(5)); });
  const std::size_t reading = RefreshTestStackUsed();

  std::cout << "refresh thread stack of " << RefreshThreadStackSize << " bytes: " << tracing
            << " used while tracing, " << reading << " while reading the registry\n";
  RecordProperty("StackUsedTracing", static_cast<int>(tracing));
  RecordProperty("StackUsedReadingRegistry", static_cast<int>(reading));
  EXPECT_LT(std::max(tracing, reading), RefreshThreadStackSize);
}

}  // namespace
