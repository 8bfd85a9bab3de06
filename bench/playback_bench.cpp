// playback_bench: what playing costs and how quickly the next track follows.
//
// 1. CPU: a 5-minute MP3 played in real time by the plugin's engine and monitor thread, with
//    the status line drawn, on the sound library's null output; the CPU seconds of the whole
//    process, against mpg123 playing the same file in the same run into the null sink of a
//    PulseAudio server of the benchmark's own (mpg123's dummy output does not keep real time).
//    mpg123 decoding the file with no output at all is printed too, as the floor.
// 2. Gap: two tracks on the WAV output in real time; the silence between the last sound of
//    the first and the first sound of the second, read from the written file, over runs that
//    start the first track at phases spread over the monitor's 100 ms period.
//
// Usage: playback_bench [seconds of the long track, default 300] [gap runs, default 10]
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Plugin.h"
#include "playback/Player.h"
#include "registry.h"
#include "playlist/Playlist.h"
#include "testsupport/AudioFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/SoundServer.h"

using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::ScratchFolder;
using lirovanto::testsupport::SoundServer;
using lirovanto::testsupport::startProgram;

namespace {

using namespace std::chrono_literals;

// ---- A small host: answers the status line's queries and counts what it draws ----

std::atomic<int> TextCalls{0};

int32_t HostMessage(int32_t, uint32_t, const char*, const char* const* Items, int32_t Count,
                    int32_t) {
  for (int32_t i = 0; i < Count; ++i) std::fprintf(stderr, "box: %s\n", Items[i]);
  return 0;
}
const char* HostGetMsg(int32_t, int32_t) { return "Lirovanto"; }
int32_t HostControl(HANDLE32, int32_t Command, void* Param) {
  if (Command != FCTL_GETPANELSHORTINFO || Param == nullptr) return 0;
  auto* panel = static_cast<TPanelInfo*>(Param);
  *panel = TPanelInfo{};
  panel->Visible = 1;
  panel->PanelRect = {0, 1, 39, 20};
  return 1;
}
intptr_t HostAdvControl(int32_t, int32_t Command, intptr_t Param) {
  switch (Command) {
    case ACTL_GETWINDOWINFO:
      reinterpret_cast<TWindowInfo*>(Param)->WndType = WTYPE_PANELS;
      return 1;
    case ACTL_GETINTERFACESETTINGS: return FIS_SHOWKEYBAR;
    case ACTL_GETCONSOLESIZE: *reinterpret_cast<COORD*>(Param) = COORD{80, 25}; return 1;
    case ACTL_GETCOLOR: return 0x1B;
    default: return 0;
  }
}
void HostText(int32_t, int32_t, int32_t, const char* Str) {
  if (Str != nullptr) TextCalls.fetch_add(1);
}

TPluginStartupInfo HostInfo() {
  TPluginStartupInfo info{};
  info.StructSize = sizeof info;
  info.Message = &HostMessage;
  info.GetMsg = &HostGetMsg;
  info.Control = &HostControl;
  info.AdvControl = &HostAdvControl;
  info.Text = &HostText;
  return info;
}

// ---- Helpers ----

// Waits for Pid; its CPU seconds (user + system), or -1 when it failed.
double WaitCpu(pid_t Pid) {
  int status = 0;
  rusage usage{};
  if (Pid <= 0 || wait4(Pid, &status, 0, &usage) != Pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A tone as the benchmark plays it: an MP3 at 192 kbit/s, or a WAV.
bool MakeTone(const std::string& File, double Seconds, const std::string& Hz) {
  return makeTone(File, {Seconds, Hz}, {"-b:a", "192k"});
}

std::int32_t CurrentIndex() {
  std::lock_guard lock(PlayerLock);
  return PlaylistIndex;
}

// In a child process: plays Files from the first (FirstLength long) on Output in real time,
// starting Offset after the plugin (and with it the monitor thread) started, until the second
// entry starts (plus Tail), then shuts down. Returns the child's CPU seconds.
double PlayInChild(const std::string& Output, const std::vector<std::string>& Files,
                   std::chrono::milliseconds FirstLength, std::chrono::milliseconds Offset,
                   std::chrono::milliseconds Tail, int* Drawn = nullptr) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    setenv("LIROVANTO_AUDIO", Output.c_str(), 1);
    setenv("LIROVANTO_AUDIO_SPEED", "1", 1);
    // The plugin's key exists, as it does once a playlist was saved; without it the trace
    // looks for its settings again at every record.
    setenv("LIROVANTO_REGISTRY",
           (std::filesystem::path(Files[0]).parent_path() / "registry.db").c_str(), 1);
    {
      lirovanto::registry::Key key;
      if (lirovanto::registry::Key::open_for_writing("\\Software\\Far\\Plugins\\Lirovanto", key) ==
          lirovanto::registry::Status::ok) {
        key.close();
      }
    }
    dlopen(LIROVANTO_SOUND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const TPluginStartupInfo info = HostInfo();
    SetStartupInfo(&info);
    {
      std::lock_guard lock(PlayerLock);
      for (const std::string& file : Files) {
        const std::filesystem::path path(file);
        Playlist.push_back({path.parent_path().string() + "/", path.filename().string(),
                            path.filename().string(), 0});
      }
      PlaylistIndex = 0;
    }
    std::this_thread::sleep_for(Offset);
    PlayerPlay(true);
    // Asleep until shortly before the first track ends, so that the harness's own looking
    // costs next to nothing; then it looks every 10 ms for the second one to start.
    std::this_thread::sleep_for(FirstLength -
                                std::min(FirstLength, std::chrono::milliseconds(500)));
    while (CurrentIndex() == 0) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(Tail);
    ExitFAR();
    const int drawn = TextCalls.load();
    if (write(pipeFds[1], &drawn, sizeof drawn) != sizeof drawn) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  const double cpu = WaitCpu(pid);
  int drawn = 0;
  if (read(pipeFds[0], &drawn, sizeof drawn) == sizeof drawn && Drawn != nullptr) *Drawn = drawn;
  close(pipeFds[0]);
  return cpu;
}

// The gap in ms between the last sound before the middle of the recording's sounding part and
// the first sound after it (0 when the two sound as one run); -1 when the file does not show
// two sounds.
double GapMs(const std::string& Wav) {
  std::vector<char> bytes;
  if (std::FILE* file = std::fopen(Wav.c_str(), "rb")) {
    char block[65536];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0) {
      bytes.insert(bytes.end(), block, block + count);
    }
    std::fclose(file);
  }
  if (bytes.size() < 44) return -1;
  const std::size_t frames = (bytes.size() - 44) / 4;
  std::vector<std::int16_t> left(frames);
  for (std::size_t i = 0; i < frames; ++i) std::memcpy(&left[i], &bytes[44 + i * 4], 2);
  // Sound: a sample above 1 % of full scale. Find the first sounding run, then where it ends
  // (no sound for 5 ms), then the next sound.
  const auto loud = [&](std::size_t i) { return std::abs(left[i]) > 327; };
  std::size_t i = 0;
  while (i < frames && !loud(i)) ++i;
  const std::size_t first = i;
  std::size_t quiet = 0, lastLoud = i;
  for (; i < frames; ++i) {
    if (loud(i)) {
      lastLoud = i;
      quiet = 0;
    } else if (++quiet > 220) {
      break;
    }
  }
  // One sounding run longer than the first track: the second followed with no gap.
  if (i >= frames && lastLoud - first > 44100 * 3 / 2) return 0;
  while (i < frames && !loud(i)) ++i;
  if (i >= frames) return -1;
  return static_cast<double>(i - lastLoud) * 1000.0 / 44100.0;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 300.0;
  const int gapRuns = argc > 2 ? std::atoi(argv[2]) : 10;
  const ScratchFolder scratch("playback-bench");
  const std::string& folder = scratch.path();
  const std::string song = folder + "/song.mp3";
  const std::string next = folder + "/next.mp3";
  if (!MakeTone(song, seconds, "220-880") || !MakeTone(next, 2, "440")) {
    std::fprintf(stderr, "cannot make the audio files (sox, ffmpeg)\n");
    return 1;
  }

  // 1. CPU: ours and mpg123 side by side, both in real time.
  std::printf("playing %.0f s of MP3 in real time...\n", seconds);
  const std::string runtime = folder + "/pulse";
  std::filesystem::create_directory(runtime);
  // The reference client keeps the server's shared memory, as a desktop's players do.
  SoundServer server(runtime, /*sharedMemory=*/true);
  if (!server.started()) std::fprintf(stderr, "the PulseAudio server did not start\n");
  double mpg123Cpu = -1;
  std::thread reference([&] {
    if (server.started()) mpg123Cpu = WaitCpu(startProgram({"mpg123", "-q", "-o", "pulse", song}));
  });
  int drawn = 0;
  const auto songLength = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  const double ourCpu = PlayInChild("null", {song, next}, songLength, 0ms, 0ms, &drawn);
  reference.join();
  const double floorCpu = WaitCpu(startProgram({"mpg123", "-q", "-o", "dummy", song}));
  std::printf("lirovanto (engine, monitor, status line drawn %d times, null output): %.3f CPU s\n",
              drawn, ourCpu);
  std::printf("mpg123 -o pulse (null sink, real time):                             %.3f CPU s\n",
              mpg123Cpu);
  std::printf("mpg123 -o dummy (decoding only, no output, as fast as it can):      %.3f CPU s\n",
              floorCpu);
  if (ourCpu > 0 && mpg123Cpu > 0) {
    std::printf("ratio lirovanto / mpg123: %.2f\n", ourCpu / mpg123Cpu);
  }
  std::printf("per 300 s of audio: %.3f CPU s (goal: at most 1.0)\n", ourCpu * 300.0 / seconds);

  // 2. Gap between two tracks on the WAV output.
  const std::string first = folder + "/first.wav";
  const std::string second = folder + "/second.wav";
  if (MakeTone(first, 1.0, "440") && MakeTone(second, 1.0, "880")) {
    double sum = 0, worst = 0;
    int measured = 0;
    for (int run = 0; run < gapRuns; ++run) {
      const std::string wav = folder + "/gap" + std::to_string(run) + ".wav";
      // The monitor looks every 100 ms; the runs start the first track at offsets spread
      // over that period, so that its end meets the monitor at every phase.
      const auto offset = std::chrono::milliseconds(100 * run / gapRuns);
      PlayInChild("wav:" + wav, {first, second}, 1000ms, offset, 1200ms);
      const double gap = GapMs(wav);
      if (gap < 0) continue;
      std::printf("gap run %d: %.1f ms\n", run + 1, gap);
      sum += gap;
      worst = std::max(worst, gap);
      ++measured;
    }
    if (measured > 0) {
      std::printf(
          "gap between tracks: mean %.1f ms, worst %.1f ms over %d runs (goal: under 120)\n",
          sum / measured, worst, measured);
    }
  }
  return 0;
}
