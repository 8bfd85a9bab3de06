// play_bench: what the real program costs while it plays, against mpg123 in the same run.
// For each of an MP3, FLAC, Ogg Vorbis and Opus file the program runs in a tmux session of its
// own (100x30) with a one-entry playlist, into the null sink of a private PulseAudio server,
// and the CPU seconds (user + system) of the whole process are read over a span of real time:
//   1. playing with the playlist panel;
//   2. the same with the status line shown (panels one row shorter);
//   3. the same with the player window open.
// The reference is mpg123 playing the MP3 into the same server over the same span.
//
// The player window is refreshed every 10 ms. What that costs at the least is measured too: a
// process that does nothing but sleep 10 ms in a loop, beside the window's span. The last
// column adds it to the panel's figure, which gives the lowest window/panel that refreshes at
// that rate can reach here.
//
// Each row is followed by the wake-ups per second of the whole process in each span.
//
// Usage: play_bench [-v] [seconds per span, default 20] [mp3|flac|ogg|opus]
//   -v prints each span's threads with their wake-ups per second and CPU seconds; a format's
//   name measures only that one (and the reference).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessCpu.h"
#include "testsupport/AudioFiles.h"
#include "testsupport/SoundServer.h"
#include "testsupport/TmuxSession.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::SoundServer;
using lirovanto::testsupport::TmuxSession;

bool Verbose = false;  // -v: each span's threads, with their wake-ups and CPU

double Measure(const char* What, pid_t Pid, double Seconds, double* WakeUps = nullptr) {
  const SpanFigures figures = MeasureSpan(Pid, Seconds);
  if (Verbose) std::printf("  %s:%s\n", What, figures.PerThread.c_str());
  if (WakeUps != nullptr) *WakeUps = figures.WakeUps;
  return figures.Cpu;
}

// A process that only wakes every 10 ms, as the player window's refresh does, for as long as
// the object lives. It runs beside the span it is compared with, so that both see the same
// machine: on a virtual one, the cost of a wake-up varies by a factor of three between runs.
class Sleeper {
 public:
  Sleeper() : pid_(::fork()) {
    if (pid_ == 0) {
      const timespec pause{0, 10'000'000};
      for (;;) ::nanosleep(&pause, nullptr);  // async-signal-safe: fine in a forked child
    }
  }
  ~Sleeper() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  double cpu() const { return pid_ > 0 ? ProcessCpuSeconds(pid_) : 0; }

 private:
  pid_t pid_;
};

struct Figures {
  double Panel = 0, Status = 0, Window = 0;
  double Floor = 0;  // the sleeper's CPU over the window's span
  double PanelWakeUps = 0, StatusWakeUps = 0, WindowWakeUps = 0;  // per second
  bool Done = false;
};

// A one-entry playlist of File in a registry of the benchmark's own.
void WritePlaylist(const std::string& Registry, const fs::path& File) {
  const std::string reg = Registry + ".reg";
  std::ofstream playlist(reg);
  playlist << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Far\\Plugins\\Lirovanto\\Playlist]\n"
           << "\"   0 Path\"=\"" << File.parent_path().string() << "/\"\n"
           << "\"   0 FileName\"=\"" << File.filename().string() << "\"\n"
           << "\"   0 Desc\"=\"Tone\"\n\"   0 Time\"=dword:00007530\n";
  playlist.close();
  const std::string command = "LIROVANTO_REGISTRY='" + Registry +
                              "' '" LIROVANTO_REG_TOOL "' import '" + reg + "' >/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the import failed\n");
}

// The program playing File, measured with the panel, the status line and the player window.
Figures MeasureProgram(const std::string& Scratch, const fs::path& File, double Seconds) {
  const std::string registry = Scratch + "/" + File.stem().string() + ".db";
  WritePlaylist(registry, File);
  TmuxSession tmux;
  Figures figures;
  const std::string command = "cd '" + Scratch + "' && exec env TERM=xterm-256color " +
                              "LIROVANTO_AUDIO=pulse LIROVANTO_REGISTRY='" + registry +
                              "' XDG_CONFIG_HOME='" + Scratch +
                              "/config' '" LIROVANTO_BINARY "' '" + Scratch + "'";
  if (!tmux.start(command) || !tmux.waitFor("10Quit")) return figures;
  tmux.keys("'player:' Enter");
  if (!tmux.waitFor("Lirovanto playlist")) return figures;
  const auto pid = static_cast<pid_t>(std::atol(tmux.display("#{pane_pid}").c_str()));
  tmux.keys("Enter");  // plays the entry under the cursor
  std::this_thread::sleep_for(2s);
  figures.Panel = Measure("panel", pid, Seconds, &figures.PanelWakeUps);
  tmux.keys("C-Up");
  if (!tmux.waitFor("| 1/1 |")) return figures;
  figures.Status = Measure("status line", pid, Seconds, &figures.StatusWakeUps);
  tmux.keys("F11");
  if (!tmux.waitFor("Plugins")) return figures;
  tmux.keys("Enter");
  if (!tmux.waitFor("Player window")) return figures;
  tmux.keys("Home Enter");
  if (!tmux.waitFor("[ Playlist ]")) return figures;
  const Sleeper sleeper;
  const double floorBefore = sleeper.cpu();
  figures.Window = Measure("player window", pid, Seconds, &figures.WindowWakeUps);
  figures.Floor = sleeper.cpu() - floorBefore;
  figures.Done = true;
  return figures;
}

// mpg123 playing File into the same server.
double MeasurePeer(const fs::path& File, double Seconds) {
  const std::string path = File.string();
  const char* argv[] = {"mpg123", "-q", "-o", "pulse", path.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool started =
      posix_spawnp(&pid, "mpg123", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return 0;
  std::this_thread::sleep_for(2s);
  const double cpu = Measure("mpg123", pid, Seconds);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return cpu;
}

double Ratio(double Value, double Reference) { return Reference > 0 ? Value / Reference : 0; }

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as soon as it is measured
  double seconds = 20;
  std::string only;  // one format's name, or all
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-v") {
      Verbose = true;
    } else if (std::isdigit(static_cast<unsigned char>(arg[0])) != 0) {
      seconds = std::atof(arg.c_str());
    } else {
      only = arg;
    }
  }
  if (!TmuxSession::available()) {
    std::fprintf(stderr, "play_bench needs tmux\n");
    return 1;
  }
  SoundServer server;
  if (!server.started()) {
    std::fprintf(stderr, "play_bench needs pulseaudio: %s\n", server.report().c_str());
    return 1;
  }
  const std::string scratch = server.folder() + "/bench";
  fs::create_directories(scratch + "/config");
  const double toneSeconds = seconds * 3 + 30;
  const struct {
    const char* Name;
    std::vector<std::string> Encoder;
  } formats[] = {
      {"mp3", {"-b:a", "192k"}},
      {"flac", {}},
      {"ogg", {"-c:a", "libvorbis", "-q:a", "5"}},
      {"opus", {"-c:a", "libopus", "-b:a", "128k"}},
  };
  double reference = 0;
  std::printf("%-6s %22s %22s %22s %14s %14s\n", "file", "panel", "status line", "player window",
              "window/panel", "least possible");
  for (const auto& format : formats) {
    const bool mp3 = std::string(format.Name) == "mp3";
    if (!only.empty() && only != format.Name && !mp3) continue;  // the MP3 gives the reference
    const fs::path file = scratch + "/tone." + format.Name;
    if (!makeTone(file.string(), {toneSeconds, "440"}, format.Encoder)) {
      std::printf("%-6s could not be made (sox, ffmpeg)\n", format.Name);
      continue;
    }
    if (mp3) reference = MeasurePeer(file, seconds);
    if (!only.empty() && only != format.Name) continue;
    const Figures f = MeasureProgram(scratch, file, seconds);
    if (!f.Done) {
      std::printf("%-6s the program did not reach its player window\n", format.Name);
      continue;
    }
    std::printf(
        "%-6s %8.3f s (%5.2f x ref) %8.3f s (%5.2f x ref) %8.3f s (%5.2f x ref) %14.2f %14.2f\n",
        format.Name, f.Panel, Ratio(f.Panel, reference), f.Status, Ratio(f.Status, reference),
        f.Window, Ratio(f.Window, reference), Ratio(f.Window, f.Panel),
        Ratio(f.Panel + f.Floor, f.Panel));
    std::printf("%-6s %13.0f wake-ups/s %11.0f wake-ups/s %11.0f wake-ups/s %14s %8.3f s\n", "",
                f.PanelWakeUps, f.StatusWakeUps, f.WindowWakeUps, "(sleeper", f.Floor);
  }
  std::printf("reference: mpg123 playing the MP3, %.3f s of CPU over %.0f s\n", reference, seconds);
  std::printf(
      "least possible: the panel plus what a process that only sleeps 10 ms in a loop\n"
      "costs beside the player window's span (the sleeper)\n");
  return 0;
}
