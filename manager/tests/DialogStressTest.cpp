// DialogStressTest.cpp: a dialog poked by a background thread every millisecond while scripted
// keys press its buttons, boxes of a second thread come and go, and the dialog closes and
// reopens 100 times. Run under ThreadSanitizer by the sanitizer build.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "FarKeys.h"
#include "UiFixture.h"
#include "ui/Dialog.h"
#include "ui/Services.h"

namespace lv::test {
namespace {

constexpr int kDialogs = 100;
constexpr int idText = 1, idClock = 2, idPress = 3, idClose = 4;

// s.mutex guards closedHandles and the counters.
struct Shared {
  std::mutex mutex;
  std::set<HANDLE32> closedHandles;  // dialogs whose procedure accepted DN_CLOSE
  int messagesAfterClose = 0;
  int refreshes = 0;
  int presses = 0;
  std::atomic<HANDLE32> current{0};
} s;

intptr_t stressProc(HANDLE32 h, int32_t msg, int32_t p1, intptr_t p2) {
  {
    std::lock_guard lock(s.mutex);
    if (s.closedHandles.count(h)) ++s.messagesAfterClose;
  }
  switch (msg) {
    case DN_INITDIALOG: s.current = h; return 0;
    case DM_USER + 1: {
      char text[32];
      int n = std::snprintf(text, sizeof text, "tick %d", static_cast<int>(p2 % 1000));
      TFarDialogItemData data{n, text};
      UiSendDlgMessage(h, DM_SETTEXT, idText, reinterpret_cast<intptr_t>(&data));
      UiSendDlgMessage(h, DM_SHOWITEM, idClock, 1);
      SMALL_RECT r{};
      UiSendDlgMessage(h, DM_GETDLGRECT, 0, reinterpret_cast<intptr_t>(&r));
      UiText(r.Left + 30, r.Top + 2, 0x1F, "vol");
      std::lock_guard lock(s.mutex);
      ++s.refreshes;
      return 0;
    }
    case DN_DRAWDLGITEM:
      if (p1 == idClock) {
        SMALL_RECT r{};
        UiSendDlgMessage(h, DM_GETDLGRECT, 0, reinterpret_cast<intptr_t>(&r));
        UiText(r.Left + 4, r.Top + 3, 0x1E, "00:00");
      }
      return UiDefDlgProc(h, msg, p1, p2);
    case DN_BTNCLICK: {
      std::lock_guard lock(s.mutex);
      ++s.presses;
      return 0;
    }
    case DN_CLOSE: {
      intptr_t r = UiDefDlgProc(h, msg, p1, p2);
      if (r) {
        std::lock_guard lock(s.mutex);
        s.closedHandles.insert(h);
      }
      return r;
    }
    default: return UiDefDlgProc(h, msg, p1, p2);
  }
}

using DialogStress = HeadlessUi;

TEST_F(DialogStress, RefreshKeysBoxesAndReopening) {
  {
    std::lock_guard lock(s.mutex);
    s.closedHandles.clear();
    s.messagesAfterClose = s.refreshes = s.presses = 0;
    s.current = 0;
  }
  std::atomic<bool> done{false};
  std::thread refresher([&] {
    intptr_t n = 0;
    while (!done) {
      UiSendDlgMessage(s.current, DM_USER + 1, 0, n++);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::atomic<int> boxes{0};
  std::thread boxer([&] {
    while (!done) {
      const char* lines[] = {"Lirovanto", "FMOD error! (1) [PT3]"};
      UiMessage(0, FMSG_WARNING | FMSG_MB_OK, "", lines, 2, 0);
      ++boxes;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  std::thread script([&] {
    int k = 0;
    while (!done) {
      // Enter answers a box. A dialog opened after a box sits above it and takes the keys
      // while the box's text still shows through the user control, so every fourth key goes
      // on with the script: Enter alone would press a focused Press button for ever.
      if (++k % 4 != 0 && con_->contains("[PT3]")) {
        con_->pushKey(KEY_ENTER);
      } else {
        static const int keys[] = {KEY_TAB, KEY_ENTER, '+', KEY_SPACE, KEY_ENTER, KEY_TAB};
        con_->pushKey(k % 8 == 0 ? KEY_ESC : keys[k % 6]);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  std::vector<TFarDialogItem> items = {
      makeItem(DI_DOUBLEBOX, 1, 0, 38, 7, "Stress"),
      makeItem(DI_TEXT, 4, 1, 30, 1, ""),
      makeItem(DI_USERCONTROL, 4, 3, 10, 3, "", DIF_NOFOCUS),
      makeItem(DI_BUTTON, 4, 5, 0, 0, "&Press", DIF_BTNNOCLOSE),
      makeItem(DI_BUTTON, 20, 5, 0, 0, "&Close"),
  };
  for (int i = 0; i < kDialogs; ++i) {
    int rc = UiDialogEx(0, -1, -1, 40, 8, "", items.data(), static_cast<int32_t>(items.size()), 0,
                        0, stressProc, 0);
    EXPECT_TRUE(rc == -1 || rc == idClose) << rc;
  }
  done = true;
  refresher.join();
  script.join();
  con_->pushKey(KEY_ENTER);  // a box may still be waiting
  while (!ui_->windowTypes().empty()) {
    con_->pushKey(KEY_ENTER);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  boxer.join();
  std::lock_guard lock(s.mutex);
  EXPECT_EQ(s.messagesAfterClose, 0);
  EXPECT_EQ(static_cast<int>(s.closedHandles.size()), kDialogs);
  EXPECT_GT(s.refreshes, 0);
  EXPECT_GT(s.presses, 0);
  EXPECT_GT(boxes.load(), 0);
  EXPECT_EQ(openDialogCount(), 0);
}

}  // namespace
}  // namespace lv::test
