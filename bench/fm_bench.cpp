// fm_bench: the file manager's speed. A paste onto the command line and a plugin panel of
// 10,000 items (open and draw, cursor moves) on the headless console, and the real program in
// a pseudo terminal: bytes written per second with a still screen and with one cell changing
// 100 times a second, and its idle CPU.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/PanelsWindow.h"
#include "host/FarKeys.h"
#include "plugins/PluginHost.h"
#include "ui/Ui.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds, so a step shorter than one still shows in the ratios.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// RTLD_NOLOAD finds the library only if the plugin host has already loaded it, so the command
// reaches that same instance and not a second copy. When it is not loaded, or lacks the entry
// point, the call silently does nothing.
void pluginCommand(const char* command) {
  std::string path = std::string(TEST_PLUGINS_DIR) + "/TestPlugin/TestPlugin.so";
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return;
  if (auto fn = reinterpret_cast<void (*)(const char*)>(::dlsym(h, "TestPluginCommand")))
    fn(command);
  ::dlclose(h);
}

// The window's loop runs on a second thread while this one plays the user: it pushes keys, then
// waits until the expected text is on the console. Each figure thus runs from the first key to the
// drawn result.
void panelBench() {
  lv::Ui& ui = lv::Ui::startHeadless(160, 50);
  lv::HeadlessConsole& con = *ui.headless();
  lv::PluginHost host;
  host.loadFolder(TEST_PLUGINS_DIR, "en");
  lv::Settings settings;
  settings.leftFolder = settings.rightFolder = "/";
  lv::PanelsWindow window(host, settings, "");
  std::thread loop([&] { ui.run(window); });
  con.waitForText("/");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // plugins started
  pluginCommand("many 10000");

  // Reference: sorting 10,000 names in memory, the bulk of what opening has to do.
  std::vector<std::string> names;
  // 7919 and 10,000 share no factor, so each number from 0 to 9999 comes up once, in scattered
  // order: 0, 7919, 5838, 3757 and so on.
  for (int i = 0; i < 10000; ++i)
    names.push_back("track" + std::to_string((i * 7919) % 10000) + ".ogg");
  auto r0 = Clock::now();
  std::stable_sort(names.begin(), names.end());
  double sortRef = ms(Clock::now() - r0);

  auto t0 = Clock::now();
  con.pushKeys({KEY_ALT | KEY_F1, KEY_END, KEY_ENTER});
  con.waitForText("Track 9999");
  double open = ms(Clock::now() - t0);

  const int moves = 2000;
  auto t1 = Clock::now();
  for (int i = 0; i < moves; ++i) con.pushKey(KEY_DOWN);
  // The awaited text is tied to the number of moves: 9999 - 2000 = 7999. Change one and the other
  // must follow.
  con.waitUntil([&] { return con.contains("Track 7999  track7999.ogg"); },
                std::chrono::seconds(60));
  double move = ms(Clock::now() - t1) / moves;

  // Reference for a move: the same moves in a panel of 10 items (the cost must not grow with
  // the list).
  pluginCommand("many 10");
  con.pushKey(KEY_CTRL | 'R');
  // The space after the 9 keeps a leftover "Track 99" or "Track 9999" from ending the wait early.
  con.waitForText("Track 9 ");
  auto t2 = Clock::now();
  // Ten items are too few for 2,000 steps one way, so down (even i) and up (odd i) alternate.
  for (int i = 0; i < moves; ++i) con.pushKey(i % 2 ? KEY_UP : KEY_DOWN);
  con.pushKey(KEY_HOME);
  con.waitUntil([&] { return con.contains("Track 9  track9.ogg"); }, std::chrono::seconds(60));
  double small = ms(Clock::now() - t2) / moves;

  std::printf(
      "plugin panel, 10,000 items: open and draw %.1f ms (sorting 10,000 names: %.1f ms, ratio "
      "%.1f)\n",
      open, sortRef, sortRef > 0 ? open / sortRef : 0.0);
  std::printf("cursor move in 10,000 items: %.3f ms (in 10 items %.3f ms, ratio %.2f)\n", move,
              small, small > 0 ? move / small : 0.0);
  // The loop has to end before the join can return, and the join must come before window and host
  // are destroyed, as the loop thread uses them.
  window.requestQuit();
  loop.join();
  lv::Ui::stop();
}

// A paste onto the command line: every character is one key and redraws the line. Its cost
// per kilobyte for a 100 KB paste against a 1 KB paste shows whether drawing grows with the
// length of the line.
void commandLineBench() {
  lv::Ui& ui = lv::Ui::startHeadless(160, 50);
  lv::HeadlessConsole& con = *ui.headless();
  lv::PluginHost host;
  lv::Settings settings;
  settings.leftFolder = settings.rightFolder = "/";
  lv::PanelsWindow window(host, settings, "");
  // Set before the loop thread exists, so the window knows it from the start.
  window.setStartPlugins(false);
  std::thread loop([&] { ui.run(window); });
  con.waitForText("/");
  int marker = 0;
  auto paste = [&](size_t bytes) {
    // Every 64 bytes hold 60 one-byte letters and two two-byte ones: at 60 the first wide letter
    // brings the size to 62, the second to 64.
    std::string text;
    while (text.size() < bytes) text += text.size() % 64 < 60 ? "a" : "ж";
    // A new marker for each paste (END0, END1), placed last: once it shows, all the text before it
    // has been taken in.
    std::string end = "END" + std::to_string(marker++);
    auto t0 = Clock::now();
    con.pushText(text + end);
    con.waitUntil([&] { return con.row(48).find(end) != std::string::npos; },
                  std::chrono::seconds(120));
    double took = ms(Clock::now() - t0);
    // Empties the line for the next paste, outside the measured time.
    con.pushKey(KEY_CTRL | 'Y');
    con.waitUntil([&] { return con.row(48).find(end) == std::string::npos; });
    return took;
  };
  double small = paste(1024), large = paste(100 * 1024);
  // 100 KB in 200 ms against 1 KB in 2 ms gives (200 / 100) / 2 = 1, a constant cost per KB; a
  // ratio well above 1 means that it grows with the line.
  std::printf(
      "paste onto the command line: 100 KB in %.1f ms, 1 KB in %.2f ms (cost per KB, ratio %.2f)\n",
      large, small, small > 0 ? (large / 100) / small : 0.0);
  window.requestQuit();
  loop.join();
  lv::Ui::stop();
}

// The reader thread holds a reference to this object, so it must stay in place until stopProgram
// has joined the thread. The counters are atomic because the measuring thread reads them
// meanwhile.
struct PtyRun {
  pid_t pid = -1;
  int fd = -1;
  std::atomic<uint64_t> bytes{0};
  std::atomic<bool> stop{false};
  std::thread reader;
};

void startProgram(PtyRun& run, const char* tickHz) {
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 30;
  run.pid = ::forkpty(&run.fd, nullptr, nullptr, &ws);
  if (run.pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("XDG_CONFIG_HOME", "/tmp/lirovanto-bench-config", 1);
    // Set in the child only, so one run's tick rate does not carry over to the next.
    if (tickHz) ::setenv("TESTPLUGIN_TICK_HZ", tickHz, 1);
    ::execl(LIROVANTO_BINARY, LIROVANTO_BINARY, "--plugins", TEST_PLUGINS_DIR, "/", nullptr);
    ::_exit(127);
  }
  // Besides counting, this drains the terminal: with nobody reading, its buffer would fill and the
  // program would block on a write.
  run.reader = std::thread([&run] {
    char buf[65536];
    while (!run.stop) {
      pollfd p{run.fd, POLLIN, 0};
      // The 100 ms timeout lets the loop notice stop while the screen is still.
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::read(run.fd, buf, sizeof buf);
      if (n <= 0) break;
      run.bytes += static_cast<uint64_t>(n);
    }
  });
}

// The name in parentheses may itself hold spaces or brackets, so fields are counted from the last
// one. The first value after it is field 3 of the stat line, which makes indexes 11 and 12 fields
// 14 and 15, user and system ticks. An unreadable or short line gives 0.
double cpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(f, text);
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(text.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (in >> field) fields.push_back(field);
  if (fields.size() < 13) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void stopProgram(PtyRun& run) {
  ::kill(run.pid, SIGTERM);
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  // Only after the wait: the reader must keep draining whatever the program writes while it exits.
  // The descriptor is closed last, once the reader no longer uses it.
  run.stop = true;
  run.reader.join();
  ::close(run.fd);
}

void terminalBench() {
  const double window = 3.0;
  PtyRun still;
  startProgram(still, nullptr);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // All output of the first two seconds, used below as the size of the first screen for both runs.
  uint64_t startup = still.bytes;
  double cpu0 = cpuSeconds(still.pid);
  uint64_t b0 = still.bytes;
  std::this_thread::sleep_for(std::chrono::duration<double>(window));
  double stillRate = static_cast<double>(still.bytes - b0) / window;
  // 0.03 CPU seconds over the 3-second window are 1 %.
  double idleCpu = (cpuSeconds(still.pid) - cpu0) / window * 100.0;
  stopProgram(still);

  PtyRun ticking;
  startProgram(ticking, "100");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  uint64_t t0 = ticking.bytes;
  double tcpu0 = cpuSeconds(ticking.pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(window));
  double tickRate = static_cast<double>(ticking.bytes - t0) / window;
  double tickCpu = (cpuSeconds(ticking.pid) - tcpu0) / window * 100.0;
  stopProgram(ticking);

  std::printf("terminal, 100x30: first screen %llu bytes\n",
              static_cast<unsigned long long>(startup));
  std::printf("still screen: %.0f bytes/s (goal 0; ratio to the first screen %.4f per s)\n",
              stillRate, startup ? stillRate / static_cast<double>(startup) : 0.0);
  std::printf(
      "one cell changing 100 times a second: %.0f bytes/s (goal under 4096; ratio to the first "
      "screen %.3f per s)\n",
      tickRate, startup ? tickRate / static_cast<double>(startup) : 0.0);
  std::printf("idle CPU: %.2f %% of a core (goal under 0.5 %%); with the changing cell %.2f %%\n",
              idleCpu, tickCpu);
}

}  // namespace

int main() {
  commandLineBench();
  panelBench();
  terminalBench();
  return 0;
}
