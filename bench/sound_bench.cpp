// sound_bench.cpp: speed and memory of the sound library, each against a reference measured
// in the same run:
//   - decoding 5-minute MP3, Ogg, FLAC and WAV files to the null output faster than real time,
//     in CPU seconds, against `ffmpeg -i F -f null -` on the same file;
//   - playing the 5-minute MP3 in real time, in CPU seconds (goal: at most 0.8 s);
//   - open-only (tags and length) throughput over 1,000 files per format, against FFmpeg's
//     plain open with stream-info probing;
//   - resident memory while a 60-minute FLAC plays, against a 1-minute FLAC.
// Usage: sound_bench [--realtime-seconds N] [--only decode|open|memory|realtime]
// (real-time play defaults to 300 s; a shorter run is scaled to 300 s).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "fmod.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"

using lirovanto::testsupport::runProgram;
using lirovanto::testsupport::ScratchFolder;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long rssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// A music-like test signal: two tones and some noise, stereo, 44.1 kHz.
bool makeFile(const std::string& path, int seconds, const std::vector<std::string>& codec) {
  std::vector<std::string> argv = {
      "ffmpeg",
      "-nostdin",
      "-v",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*660*t*(1+0.1*sin(t)))+0.05*(random(0)-0.5)|"
      "0.3*sin(2*PI*550*t)+0.05*(random(1)-0.5):s=44100:d=" +
          std::to_string(seconds),
      "-metadata",
      "artist=Bench Artist",
      "-metadata",
      "title=Bench Title"};
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.push_back(path);
  return runProgram(argv);
}

class System {
 public:
  System(const char* output, const char* speed) {
    setenv("LIROVANTO_AUDIO", output, 1);
    setenv("LIROVANTO_AUDIO_SPEED", speed, 1);
    FMOD_System_Create(&system_);
    if (FMOD_System_Init(system_, 32, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
      std::fprintf(stderr, "sound_bench: no output\n");
      std::exit(1);
    }
  }
  ~System() {
    FMOD_System_Close(system_);
    FMOD_System_Release(system_);
  }
  FMOD_SYSTEM* get() const { return system_; }

  // Plays a file to its end (or for at most `limit`), looking every `look` whether it still
  // plays; calls `during` each time. The looking costs CPU of its own, counted too.
  void play(const std::string& path, std::chrono::seconds limit = std::chrono::hours(1),
            const std::function<void()>& during = {},
            std::chrono::milliseconds look = std::chrono::milliseconds(100)) {
    FMOD_SOUND* sound = nullptr;
    if (FMOD_System_CreateSound(system_, path.c_str(), FMOD_SOFTWARE, nullptr, &sound) != FMOD_OK) {
      std::fprintf(stderr, "sound_bench: cannot open %s\n", path.c_str());
      std::exit(1);
    }
    FMOD_CHANNEL* channel = nullptr;
    FMOD_System_PlaySound(system_, FMOD_CHANNEL_FREE, sound, 0, &channel);
    const auto end = Clock::now() + limit;
    FMOD_BOOL playing = 1;
    while (playing && Clock::now() < end) {
      std::this_thread::sleep_for(look);
      if (during) during();
      FMOD_Channel_IsPlaying(channel, &playing);
    }
    FMOD_Sound_Release(sound);
  }

 private:
  FMOD_SYSTEM* system_ = nullptr;
};

double ffmpegNullSeconds(const std::string& path) {
  const double before = cpuSeconds(RUSAGE_CHILDREN);
  runProgram({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path, "-f", "null", "-"});
  return cpuSeconds(RUSAGE_CHILDREN) - before;
}

void decodeBench(const std::vector<std::pair<std::string, std::string>>& files) {
  std::printf("\nDecode 5 minutes to the null output, unpaced (CPU seconds):\n");
  std::printf("  %-5s %10s %10s %8s\n", "", "ours", "ffmpeg", "ratio");
  System system("null", "max");
  for (const auto& [name, path] : files) {
    const double before = cpuSeconds(RUSAGE_SELF);
    system.play(path);
    const double ours = cpuSeconds(RUSAGE_SELF) - before;
    const double reference = ffmpegNullSeconds(path);
    std::printf("  %-5s %10.3f %10.3f %8.2f\n", name.c_str(), ours, reference, ours / reference);
  }
}

void realtimeBench(const std::string& mp3, int seconds) {
  // The caller looks once a second, so that what is measured is the library's own work: its
  // decoding and its mixer thread (a player's monitor, with its own pass every 100 ms, is
  // measured with the player in playback_bench).
  std::printf("\nReal-time play of the MP3 to the null output for %d s:\n", seconds);
  System system("null", "1");
  const double before = cpuSeconds(RUSAGE_SELF);
  system.play(mp3, std::chrono::seconds(seconds), {}, std::chrono::seconds(1));
  const double used = cpuSeconds(RUSAGE_SELF) - before;
  std::printf("  CPU %.3f s for %d s; scaled to 300 s: %.3f s (goal <= 0.8 s)\n", used, seconds,
              used * 300.0 / seconds);
}

double naiveOpenSeconds(const std::vector<std::string>& paths) {
  const auto start = Clock::now();
  for (const std::string& path : paths) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) == 0) {
      avformat_find_stream_info(context, nullptr);
      avformat_close_input(&context);
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void openOnlyBench(const fs::path& dir,
                   const std::vector<std::pair<std::string, std::string>>& sources) {
  std::printf("\nOpen-only (tags and length) over 1,000 files per format:\n");
  std::printf("  %-5s %12s %12s %14s %8s\n", "", "files/s", "CPU files/s", "ffmpeg files/s",
              "speed-up");
  FMOD_SYSTEM* system = nullptr;
  FMOD_System_Create(&system);  // open-only needs no output
  for (const auto& [name, source] : sources) {
    std::vector<std::string> paths;
    const fs::path folder = dir / ("many-" + name);
    fs::create_directories(folder);
    for (int i = 0; i < 1000; ++i) {
      const fs::path link =
          folder / ("file " + std::to_string(i) + fs::path(source).extension().string());
      std::error_code ignored;
      fs::create_hard_link(source, link, ignored);
      paths.push_back(link.string());
    }
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    for (const std::string& path : paths) {
      FMOD_SOUND* sound = nullptr;
      FMOD_System_CreateSound(system, path.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound);
      FMOD_TAG tag{};
      FMOD_Sound_GetTag(sound, "ARTIST", 0, &tag);
      FMOD_Sound_GetTag(sound, "TITLE", 0, &tag);
      uint32_t length = 0;
      FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
      if (sound) FMOD_Sound_Release(sound);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const double naive = naiveOpenSeconds(paths);
    std::printf("  %-5s %12.0f %12.0f %14.0f %8.2f\n", name.c_str(), 1000 / wall, 1000 / cpu,
                1000 / naive, naive / wall);
  }
  FMOD_System_Release(system);
}

void memoryBench(const fs::path& dir) {
  std::printf("\nResident memory while playing FLAC (null output, unpaced, first 20 s):\n");
  const std::string shortFlac = (dir / "one-minute.flac").string();
  const std::string longFlac = (dir / "sixty-minutes.flac").string();
  if (!makeFile(shortFlac, 60, {}) || !makeFile(longFlac, 3600, {})) {
    std::printf("  cannot make the FLAC files\n");
    return;
  }
  System system("null", "20");
  long peaks[2] = {0, 0};
  int which = 0;
  for (const std::string& path : {shortFlac, longFlac}) {
    long& peak = peaks[which++];
    system.play(path, std::chrono::seconds(1), [&] { peak = std::max(peak, rssKb()); });
  }
  std::printf("  1 minute: %ld kB, 60 minutes: %ld kB, difference %ld kB (goal < 5120 kB)\n",
              peaks[0], peaks[1], peaks[1] - peaks[0]);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int realtimeSeconds = 300;
  std::string only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--realtime-seconds") == 0) realtimeSeconds = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[++i];
  }
  const auto wanted = [&](const char* part) { return only.empty() || only == part; };
  const ScratchFolder scratch("sound-bench");
  const fs::path dir = scratch.path();
  std::printf("Making the test files in %s ...\n", scratch.path().c_str());
  std::fflush(stdout);
  std::vector<std::pair<std::string, std::string>> longFiles;
  std::vector<std::pair<std::string, std::string>> shortFiles;
  const std::vector<std::pair<std::string, std::vector<std::string>>> formats = {
      {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
      {"ogg", {"-c:a", "libvorbis"}},
      {"flac", {}},
      {"wav", {}}};
  for (const auto& [name, codec] : formats) {
    const std::string longPath = (dir / ("five-minutes." + name)).string();
    const std::string shortPath = (dir / ("three-seconds." + name)).string();
    if (!makeFile(longPath, 300, codec) || !makeFile(shortPath, 3, codec)) {
      std::fprintf(stderr, "sound_bench: ffmpeg cannot make %s files\n", name.c_str());
      return 1;
    }
    longFiles.emplace_back(name, longPath);
    shortFiles.emplace_back(name, shortPath);
  }
  if (wanted("decode")) decodeBench(longFiles);
  if (wanted("open")) openOnlyBench(dir, shortFiles);
  if (wanted("memory")) memoryBench(dir);
  if (wanted("realtime")) realtimeBench(longFiles[0].second, realtimeSeconds);
  return 0;
}
