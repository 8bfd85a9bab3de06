// ui_bench: what the UI core sends to a real terminal and what it costs.
//
// Each scenario runs the UI on a pseudo terminal (100 x 30, xterm-256color) in a child process
// for a few seconds; the parent counts the bytes the terminal receives and the child's CPU.
//   static  - a dialog on screen, nothing changes                     (goal: 0 B/s)
//   cell    - one cell changes 100 times a second through Text        (goal: < 4 KB/s)
//   dialog  - the stress dialog: 100 DM_USER+1 a second, each with one DM_SETTEXT, three
//             DM_SHOWITEM and three user-control drawings; only a clock digit changes
//             (goals: < 4 KB/s, < 5 % of a core)
//   naive   - the dialog scenario repainting the whole terminal on every message: the
//             reference of the same run for what the damage tracking saves
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "../host/FarKeys.h"
#include "ui/Dialog.h"
#include "ui/Services.h"
#include "ui/Ui.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 4;
constexpr int idText = 1, idClock1 = 2, idClock2 = 3, idBar = 4;

std::atomic<bool> gStop{false};
std::atomic<int> gTicks{0};
std::atomic<HANDLE32> gDialog{0};
bool gNaive = false;

intptr_t benchProc(HANDLE32 h, int32_t msg, int32_t p1, intptr_t p2) {
  if (msg == DN_INITDIALOG) gDialog = h;
  if (msg == DM_USER + 1) {
    int seconds = gTicks++ / 100;
    char text[32];
    int n = std::snprintf(text, sizeof text, "elapsed %02d:%02d", seconds / 60, seconds % 60);
    TFarDialogItemData data{n, text};
    UiSendDlgMessage(h, DM_SETTEXT, idText, reinterpret_cast<intptr_t>(&data));
    for (int item : {idClock1, idClock2, idBar}) UiSendDlgMessage(h, DM_SHOWITEM, item, 1);
    if (gNaive) {
      if (auto ui = lv::Ui::acquire()) ui->screen().repaintAll();
    }
    return 0;
  }
  if (msg == DN_DRAWDLGITEM && p1 >= idClock1 && p1 <= idBar) {
    SMALL_RECT r{};
    UiSendDlgMessage(h, DM_GETDLGRECT, 0, reinterpret_cast<intptr_t>(&r));
    int seconds = gTicks / 100;
    char digits[32];
    std::snprintf(digits, sizeof digits, "█▀▀ %d ▄▄█", seconds % 10);
    UiText(r.Left + 4 + (p1 - idClock1) * 20, r.Top + 4, 0x79, digits);
  }
  return UiDefDlgProc(h, msg, p1, p2);
}

int child(const std::string& scenario) {
  std::setlocale(LC_ALL, "");
  lv::Ui::startTerminal();
  gNaive = scenario == "naive";
  std::vector<TFarDialogItem> items = {
      lv::makeItem(DI_DOUBLEBOX, 3, 1, 66, 10, "Bench"),
      lv::makeItem(DI_TEXT, 6, 2, 40, 2, ""),
      lv::makeItem(DI_USERCONTROL, 6, 4, 20, 6, "", DIF_NOFOCUS),
      lv::makeItem(DI_USERCONTROL, 26, 4, 40, 6, "", DIF_NOFOCUS),
      lv::makeItem(DI_USERCONTROL, 46, 4, 60, 4, "", DIF_NOFOCUS),
      lv::makeItem(DI_BUTTON, 6, 8, 0, 0, "&Close"),
  };
  std::thread driver([&] {
    auto until = Clock::now() + std::chrono::seconds(kSeconds + 1);
    auto next = Clock::now();
    int n = 0;
    while (Clock::now() < until) {
      next += std::chrono::milliseconds(10);
      if (scenario == "cell") {
        char c[2] = {static_cast<char>('0' + n++ % 10), 0};
        UiText(0, 0, 0x1F, c);
      } else if (scenario == "dialog" || scenario == "naive") {
        UiSendDlgMessage(gDialog, DM_USER + 1, 0, 0);
      }
      std::this_thread::sleep_until(next);
    }
    if (auto ui = lv::Ui::acquire()) ui->closeAllWindows();
  });
  lv::runDialog(-1, -1, 70, 12, items.data(), static_cast<int>(items.size()), benchProc, 0, {});
  driver.join();
  lv::Ui::stop();
  return 0;
}

struct Figures {
  double bytesPerSecond;
  double cpuPercent;
};

Figures measure(const char* self, const std::string& scenario) {
  int master = -1;
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 30;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    execl(self, self, "--child", scenario.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  auto start = Clock::now();
  auto warm = start + std::chrono::milliseconds(1000);
  auto end = start + std::chrono::milliseconds(kSeconds * 1000);
  long counted = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    auto now = Clock::now();
    if (now >= warm && now < end) counted += n;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  double cpu =
      secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  double window = std::chrono::duration<double>(end - warm).count();
  return Figures{static_cast<double>(counted) / window, 100.0 * cpu / wall};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return child(argv[2]);
  std::printf("UI core on a 100 x 30 pseudo terminal, %d s per scenario (first second skipped)\n",
              kSeconds);
  Figures still = measure(argv[0], "static");
  Figures cell = measure(argv[0], "cell");
  Figures dialog = measure(argv[0], "dialog");
  Figures naive = measure(argv[0], "naive");
  std::printf("%-44s %10.0f B/s  cpu %5.2f %%   (goal 0 B/s)\n", "static dialog",
              still.bytesPerSecond, still.cpuPercent);
  std::printf("%-44s %10.0f B/s  cpu %5.2f %%   (goal < 4096 B/s)\n",
              "one cell changing 100 times a second", cell.bytesPerSecond, cell.cpuPercent);
  std::printf("%-44s %10.0f B/s  cpu %5.2f %%   (goals < 4096 B/s, < 5 %%)\n",
              "stress dialog, 100 messages a second", dialog.bytesPerSecond, dialog.cpuPercent);
  std::printf("%-44s %10.0f B/s  cpu %5.2f %%   (reference)\n",
              "same, repainting everything each message", naive.bytesPerSecond, naive.cpuPercent);
  if (naive.bytesPerSecond > 0)
    std::printf("stress dialog bytes / full-repaint reference: %.4f\n",
                dialog.bytesPerSecond / naive.bytesPerSecond);
  if (naive.cpuPercent > 0)
    std::printf("stress dialog cpu / full-repaint reference:   %.3f\n",
                dialog.cpuPercent / naive.cpuPercent);
  return 0;
}
