// DemoDialog.cpp: a small program that shows a test dialog on the real terminal, for the tmux
// test and for trying the dialog engine by hand.
//
// Usage: manager_ui_demo RESULT_FILE
// The dialog has a clock drawn by its procedure from a refresh thread, a volume changed by
// + and -, buttons, an About box, and B raises a box from another thread. On exit the result, the last volume and the captured
// standard output are written to RESULT_FILE.
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "FarKeys.h"
#include "ui/Dialog.h"
#include "ui/Services.h"
#include "ui/Ui.h"

namespace {

constexpr int W = 60, H = 12;
// Each id is the item's position in main's items list, so the two must change together.
constexpr int idVolume = 2, idClock = 3, idAbout = 4, idClose = 5;
std::atomic<int> gVolume{50};
std::atomic<int> gTicks{0};
std::atomic<bool> gStop{false};
std::thread gRefresh;
std::thread gBoxThread;

intptr_t demoProc(HANDLE32 h, int32_t msg, int32_t p1, intptr_t p2) {
  switch (msg) {
    case DN_INITDIALOG:
      // Keeps sending until gStop is set; main joins it after the dialog has ended.
      gRefresh = std::thread([h] {
        while (!gStop) {
          UiSendDlgMessage(h, DM_REFRESH, 0, 0);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
      return 0;
    case DM_REFRESH: {
      ++gTicks;
      char text[64];
      int n = std::snprintf(text, sizeof text, "volume %d", gVolume.load());
      TFarDialogItemData data{n, text};
      UiSendDlgMessage(h, DM_SETTEXT, idVolume, reinterpret_cast<intptr_t>(&data));
      // Leads to DN_DRAWDLGITEM for the clock below, where the new tick count is painted.
      UiSendDlgMessage(h, DM_SHOWITEM, idClock, 1);
      return 0;
    }
    case DN_DRAWDLGITEM:
      if (p1 == idClock) {
        SMALL_RECT r{};
        UiSendDlgMessage(h, DM_GETDLGRECT, 0, reinterpret_cast<intptr_t>(&r));
        char clock[32];
        // With a refresh about every 10 ms, 100 ticks make roughly a second: 6500 ticks give 65
        // and show as 01:05.
        int t = gTicks / 100;
        std::snprintf(clock, sizeof clock, "clock %02d:%02d \x07", t / 60, t % 60);
        // UiText takes console coordinates, so the item's own position, 6 and 4, is added to the
        // dialog's corner.
        UiText(r.Left + 6, r.Top + 4, 0x79, clock);
      }
      return UiDefDlgProc(h, msg, p1, p2);
    case DN_KEY:
      if (p2 == KEY_ADD) {
        ++gVolume;
        // Answering here without UiDefDlgProc keeps the key from the default handling.
        return 0;
      }
      if (p2 == KEY_SUBTRACT) {
        --gVolume;
        return 0;
      }
      // A thread stays joinable after it has finished until main joins it, so the box can be
      // raised once per run. Assigning over a joinable thread would terminate the program.
      if ((p2 == 'b' || p2 == 'B') && !gBoxThread.joinable()) {
        gBoxThread = std::thread([] {
          const char* text = "Background\nA box from another thread";
          // With FMSG_ALLINONE the items argument is one string with its lines parted by newlines,
          // not an array, hence the cast.
          const int answer = UiMessage(0, FMSG_MB_OK | FMSG_ALLINONE, "",
                                       reinterpret_cast<const char* const*>(text), 0, 0);
          std::printf("Hint: the background box was answered with %d\n", answer);
          std::fflush(stdout);
        });
        return 0;
      }
      return UiDefDlgProc(h, msg, p1, p2);
    case DN_BTNCLICK:
      if (p1 == idAbout) {
        std::printf("Hint: the About button was pressed\n");
        std::fflush(stdout);
        const char* text = "About\nThe dialog engine demo";
        // The box runs inside the procedure, which returns only after it is answered.
        // DIF_BTNNOCLOSE on the button keeps the dialog open afterwards.
        UiMessage(0, FMSG_MB_OK | FMSG_ALLINONE, "", reinterpret_cast<const char* const*>(text), 0,
                  0);
      }
      return 0;
    // The refresh loop is told to end before the default handling closes the dialog.
    case DN_CLOSE: gStop = true; return UiDefDlgProc(h, msg, p1, p2);
    default: return UiDefDlgProc(h, msg, p1, p2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 2) {
    // Checked before the screen starts, so the message goes to the ordinary standard error.
    std::fprintf(stderr, "usage: %s RESULT_FILE\n", argv[0]);
    return 2;
  }
  try {
    lv::Ui& ui = lv::Ui::startTerminal();
    std::printf("Hint: the demo started\n");
    std::fflush(stdout);
    std::vector<TFarDialogItem> items = {
        lv::makeItem(DI_DOUBLEBOX, 3, 1, W - 4, H - 2, "Dialog engine demo"),
        lv::makeItem(DI_TEXT, 3, 3, 0, 0, "", DIF_SEPARATOR),
        lv::makeItem(DI_TEXT, 6, 2, 30, 2, ""),
        lv::makeItem(DI_USERCONTROL, 6, 4, 30, 4, "", DIF_NOFOCUS),
        lv::makeItem(DI_BUTTON, 6, H - 3, 0, 0, "&About", DIF_BTNNOCLOSE),
        lv::makeItem(DI_BUTTON, 20, H - 3, 0, 0, "&Close"),
    };
    items[idClose].Focus = 1;
    lv::DialogOptions options;
    int rc = lv::runDialog(-1, -1, W, H, items.data(), static_cast<int>(items.size()), demoProc, 0,
                           options);
    // Set here as well, so the join below ends even if the dialog finished without a DN_CLOSE.
    gStop = true;
    if (gRefresh.joinable()) gRefresh.join();
    // Waits until the background box has been answered. Both threads use the Ui, so they must be
    // gone before it stops, and the captured text is complete only then.
    if (gBoxThread.joinable()) gBoxThread.join();
    std::string captured = ui.capturedOutput();
    lv::Ui::stop();
    std::ofstream out(argv[1]);
    out << "result " << rc << "\nvolume " << gVolume << "\n" << captured;
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
