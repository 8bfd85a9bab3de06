// idle_bench: what the player costs while nothing plays. The real program runs in a tmux
// session of its own (100x30) with its playlist panel open on a one-entry playlist, into the
// null sink of a PulseAudio server of the benchmark's own; over a span of real time it reads
// the CPU seconds of the whole process and its wake-ups (context switches of every thread,
// from /proc/PID/task/*/status):
//   1. idle: nothing played yet;
//   2. playing the entry (the reference of the same run: idle figures are printed as a ratio
//      to it);
//   3. mpg123 -R waiting for commands into the same server, a peer's idle, when it is installed.
// Without pulseaudio the program runs on the null output (LIROVANTO_AUDIO=null). With
// dbus-daemon the program is on a private session bus of the benchmark's own meanwhile, its
// D-Bus thread connected and waiting.
//
// Usage: idle_bench [seconds per span, default 20]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessCpu.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Scratch;  // the benchmark's folder: HOME, runtime folder, files, tmux socket

std::string Quote(const std::string& Text) {
  std::string quoted = "'";
  for (char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int Run(const std::string& Command) { return std::system(Command.c_str()); }

std::string Output(const std::string& Command) {
  std::string text;
  if (FILE* pipe = ::popen(Command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    ::pclose(pipe);
  }
  return text;
}

std::string Env(const char* Name) {
  const char* value = std::getenv(Name);
  return value != nullptr ? value : "";
}

bool Have(const std::string& Program) {
  return Run("command -v " + Program + " >/dev/null 2>&1") == 0;
}

void Print(const char* What, const SpanFigures& F, double Seconds) {
  std::printf("%-34s CPU %.3f s over %.0f s, %.1f wake-ups/s%s\n", What, F.Cpu, Seconds, F.WakeUps,
              F.PerThread.c_str());
}

// ---- The sound server, the media and the program in tmux ----

bool StartPulse() {
  if (!Have("pulseaudio")) return false;
  const int result =
      Run("pulseaudio -D --system=false --exit-idle-time=-1 -n --realtime=no --high-priority=no "
          "--no-cpu-limit --disable-shm=yes --log-target=file:" +
          Quote(Scratch + "/pulse.log") +
          " --load='module-null-sink sink_name=out' --load=module-native-protocol-unix");
  for (int i = 0; result == 0 && i < 100; ++i) {
    if (fs::exists(Scratch + "/pulse/native")) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

void StopPulse() {
  std::ifstream file(Scratch + "/pulse/pid");
  pid_t pid = 0;
  if (file >> pid && pid > 0) ::kill(pid, SIGTERM);
}

// A private session bus (dbus-daemon) in the scratch folder: DBUS_SESSION_BUS_ADDRESS of this
// process names it; false without one.
bool StartBus() {
  if (!Have("dbus-daemon")) return false;
  const std::string printed =
      Output("dbus-daemon --session --fork --print-address=1 --print-pid=1 --address=unix:path=" +
             Quote(Scratch + "/bus"));
  std::istringstream lines(printed);
  std::string address;
  if (!std::getline(lines, address) || address.empty()) return false;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  std::ofstream(Scratch + "/bus.pid") << lines.rdbuf();
  return true;
}

void StopBus() {
  std::ifstream file(Scratch + "/bus.pid");
  pid_t pid = 0;
  if (file >> pid && pid > 0) ::kill(pid, SIGTERM);
}

// Whether the program answers on the bus under its media player name.
bool OnTheBus() {
  return Output(
             "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
             "org.freedesktop.DBus.ListNames 2>/dev/null")
             .find("org.mpris.MediaPlayer2.lirovanto") != std::string::npos;
}

// A stereo 16-bit sine of Seconds at 44.1 kHz.
void WriteTone(const std::string& Path, int Seconds) {
  const std::uint32_t frames = 44100u * static_cast<std::uint32_t>(Seconds);
  const std::uint32_t bytes = frames * 4;
  std::ofstream out(Path, std::ios::binary);
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.put(static_cast<char>(value >> (8 * i)));
  };
  out.write("RIFF", 4);
  put(36 + bytes, 4);
  out.write("WAVEfmt ", 8);
  put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
  out.write("data", 4);
  put(bytes, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto sample = static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 44100));
    put(static_cast<std::uint16_t>(sample), 2);
    put(static_cast<std::uint16_t>(sample), 2);
  }
}

std::string Tmux() { return "tmux -S " + Quote(Scratch + "/tmux.sock") + " -f /dev/null "; }

bool WaitForScreen(const std::string& Text) {
  for (int i = 0; i < 400; ++i) {
    if (Output(Tmux() + "capture-pane -p -t main 2>/dev/null").find(Text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

pid_t StartProgram(const std::string& Audio, const std::string& Tone) {
  const std::string registry = Scratch + "/reg.db";
  const fs::path tone(Tone);
  std::ofstream playlist(Scratch + "/playlist.reg");
  playlist << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Far\\Plugins\\Lirovanto\\Playlist]\n"
           << "\"   0 Path\"=\"" << tone.parent_path().string() << "/\"\n"
           << "\"   0 FileName\"=\"" << tone.filename().string() << "\"\n"
           << "\"   0 Desc\"=\"Tone\"\n\"   0 Time\"=dword:00007530\n";
  playlist.close();
  Run("LIROVANTO_REGISTRY=" + Quote(registry) + " " + Quote(LIROVANTO_REG_TOOL) + " import " +
      Quote(Scratch + "/playlist.reg"));
  const std::string command =
      "cd " + Quote(Scratch) + " && exec env TERM=xterm-256color " + "LIROVANTO_AUDIO=" + Audio +
      " LIROVANTO_REGISTRY=" + Quote(registry) +
      " DBUS_SESSION_BUS_ADDRESS=" + Quote(Env("DBUS_SESSION_BUS_ADDRESS")) +
      " XDG_CONFIG_HOME=" + Quote(Scratch + "/config") + " " + Quote(LIROVANTO_BINARY) + " " +
      Quote(Scratch);
  Run(Tmux() + "new-session -d -s main -x 100 -y 30 " + Quote(command));
  if (!WaitForScreen("10Quit")) return -1;
  Run(Tmux() + "send-keys -t main 'player:' Enter");
  if (!WaitForScreen("Lirovanto playlist")) return -1;
  return static_cast<pid_t>(
      std::atol(Output(Tmux() + "display-message -p -t main '#{pane_pid}'").c_str()));
}

// mpg123 in remote mode, waiting for commands on a pipe that stays open.
pid_t StartPeer(int& Commands) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  const char* argv[] = {"mpg123", "-R", "-o", "pulse", nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "mpg123", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[0]);
  Commands = pipeEnds[1];
  return pid;
}

double Ratio(double Value, double Reference) { return Reference > 0 ? Value / Reference : 0; }

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  Scratch = fs::temp_directory_path() / ("lirovanto-idle-bench-" + std::to_string(::getpid()));
  fs::create_directories(Scratch);
  ::chmod(Scratch.c_str(), 0700);
  ::setenv("HOME", Scratch.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", Scratch.c_str(), 1);
  ::unsetenv("PULSE_SERVER");
  if (!Have("tmux")) {
    std::fprintf(stderr, "idle_bench needs tmux\n");
    return 1;
  }
  const bool pulse = StartPulse();
  const bool bus = StartBus();
  const std::string audio = pulse ? "pulse" : "null";
  std::printf("output: %s (a private %s)\n", audio.c_str(),
              pulse ? "PulseAudio server with a null sink" : "null output, no server");
  const std::string tone = Scratch + "/tone.wav";
  WriteTone(tone, static_cast<int>(seconds) + 30);

  const pid_t program = StartProgram(audio, tone);
  if (program <= 0) {
    std::fprintf(stderr, "the program did not show its playlist panel\n");
    Run(Tmux() + "kill-server 2>/dev/null");
    if (pulse) StopPulse();
    if (bus) StopBus();
    return 1;
  }
  std::this_thread::sleep_for(3s);  // settled after start-up
  std::printf("session bus: %s\n", !bus         ? "none (no dbus-daemon)"
                                   : OnTheBus() ? "the player answers on a private bus"
                                                : "a private bus, the player not on it");
  const SpanFigures idle = MeasureSpan(program, seconds);
  Run(Tmux() + "send-keys -t main Enter");  // plays entry 1, under the cursor
  std::this_thread::sleep_for(2s);
  const SpanFigures playing = MeasureSpan(program, seconds);
  Run(Tmux() + "kill-server 2>/dev/null");

  SpanFigures peer;
  bool havePeer = false;
  if (pulse && Have("mpg123")) {
    int commands = -1;
    const pid_t mpg123 = StartPeer(commands);
    if (mpg123 > 0) {
      std::this_thread::sleep_for(3s);
      peer = MeasureSpan(mpg123, seconds);
      havePeer = true;
    }
    ::close(commands);  // the end of its commands ends it
    bool ended = mpg123 <= 0;
    for (int i = 0; !ended && i < 40; ++i) {
      ended = ::waitpid(mpg123, nullptr, WNOHANG) == mpg123;
      if (!ended) std::this_thread::sleep_for(50ms);
    }
    if (!ended && ::kill(mpg123, SIGKILL) == 0) ::waitpid(mpg123, nullptr, 0);
  }
  if (pulse) StopPulse();
  if (bus) StopBus();

  Print("lirovanto, playlist panel, idle:", idle, seconds);
  Print("lirovanto, playing (reference):", playing, seconds);
  if (havePeer) Print("mpg123 -R, idle (peer):", peer, seconds);
  std::printf("idle / playing: CPU %.3f, wake-ups %.3f (goal 0: no periodic wake-ups)\n",
              Ratio(idle.Cpu, playing.Cpu), Ratio(idle.WakeUps, playing.WakeUps));
  std::printf("idle CPU over 60 s, extrapolated: %.3f s\n", idle.Cpu * 60 / seconds);
  std::error_code error;
  fs::remove_all(Scratch, error);
  return 0;
}
