// fixtures.cpp: helpers of the sound tests.
#include "fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace lirovanto::sound::testing {
namespace {

void putLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
uint32_t getLe(const std::string& in, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
             << (8 * i);
  }
  return value;
}

}  // namespace

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/lirovanto-sound-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeWav(const std::string& path, const Pcm& pcm) {
  const auto dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  std::string out = "RIFF";
  putLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  putLe(out, 16, 4);
  putLe(out, 1, 2);
  putLe(out, static_cast<uint32_t>(pcm.channels), 2);
  putLe(out, static_cast<uint32_t>(pcm.rate), 4);
  putLe(out, static_cast<uint32_t>(pcm.rate * pcm.channels * 2), 4);
  putLe(out, static_cast<uint32_t>(pcm.channels * 2), 2);
  putLe(out, 16, 2);
  out += "data";
  putLe(out, dataBytes, 4);
  out.append(reinterpret_cast<const char*>(pcm.samples.data()), dataBytes);
  writeFile(path, out);
}

Pcm readWav(const std::string& path) {
  const std::string in = readFile(path);
  Pcm pcm;
  if (in.size() < 12 || in.compare(0, 4, "RIFF") != 0 || in.compare(8, 4, "WAVE") != 0) return pcm;
  size_t at = 12;
  while (at + 8 <= in.size()) {
    const std::string id = in.substr(at, 4);
    const uint32_t size = getLe(in, at + 4, 4);
    if (id == "fmt ") {
      pcm.channels = static_cast<int>(getLe(in, at + 10, 2));
      pcm.rate = static_cast<int>(getLe(in, at + 12, 4));
    } else if (id == "data") {
      const size_t bytes = std::min<size_t>(size, in.size() - at - 8) / 2 * 2;
      pcm.samples.resize(bytes / 2);
      if (bytes > 0) std::memcpy(pcm.samples.data(), in.data() + at + 8, bytes);
      return pcm;
    }
    at += 8 + size + (size & 1);
  }
  return pcm;
}

Pcm indexedPcm(double seconds) {
  Pcm pcm;
  const auto frames = static_cast<size_t>(seconds * kRate);
  pcm.samples.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    pcm.samples[2 * i] = static_cast<int16_t>(i & 0x7FFF);
    pcm.samples[2 * i + 1] = static_cast<int16_t>(i >> 15);
  }
  return pcm;
}

int64_t frameIndexAt(const Pcm& pcm, size_t frame) {
  return int64_t{pcm.samples[2 * frame]} | (int64_t{pcm.samples[2 * frame + 1]} << 15);
}

Pcm sinePcm(double seconds, double hz, double amplitude) {
  Pcm pcm;
  const auto frames = static_cast<size_t>(seconds * kRate);
  pcm.samples.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double value = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate);
    pcm.samples[2 * i] = pcm.samples[2 * i + 1] = static_cast<int16_t>(std::lround(value * 32767));
  }
  return pcm;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& outputPath) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                   outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool run(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool haveProgram(const std::string& name) {
  return run({"sh", "-c", "command -v " + name});
}

bool encode(const std::string& wav, const std::string& path, const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(path);
  return run(argv);
}

double frequencyOf(const Pcm& pcm, size_t first, size_t count) {
  // Counted over 5 ms blocks that carry sound, so that a dropout does not read as a lower
  // pitch.
  const auto channels = static_cast<size_t>(pcm.channels);
  const size_t block = static_cast<size_t>(pcm.rate) / 200;
  size_t crossings = 0;
  size_t frames = 0;
  for (size_t start = first; start + block <= first + count && start + block <= pcm.frames();
       start += block) {
    if (peakOf(pcm, start, block) < 0.05) continue;
    for (size_t i = start + 1; i < start + block; ++i) {
      if (pcm.samples[(i - 1) * channels] < 0 && pcm.samples[i * channels] >= 0) ++crossings;
    }
    frames += block - 1;
  }
  return frames ? static_cast<double>(crossings) * pcm.rate / static_cast<double>(frames) : 0;
}

double peakOf(const Pcm& pcm, size_t first, size_t count) {
  int peak = 0;
  for (size_t i = first * static_cast<size_t>(pcm.channels);
       i < (first + count) * static_cast<size_t>(pcm.channels) && i < pcm.samples.size(); ++i) {
    peak = std::max(peak, std::abs(int{pcm.samples[i]}));
  }
  return peak / 32768.0;
}

double rmsOf(const Pcm& pcm, size_t first, size_t count) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = first * static_cast<size_t>(pcm.channels);
       i < (first + count) * static_cast<size_t>(pcm.channels) && i < pcm.samples.size(); ++i) {
    const double value = pcm.samples[i] / 32768.0;
    sum += value * value;
    ++n;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

bool eventually(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

AudioSystem::AudioSystem(const std::string& output, const std::string& speed) {
  setenv("LIROVANTO_AUDIO", output.c_str(), 1);
  setenv("LIROVANTO_AUDIO_SPEED", speed.c_str(), 1);
  if (FMOD_System_Create(&system_) != FMOD_OK) throw std::runtime_error("FMOD_System_Create");
  init_ = FMOD_System_Init(system_, 32, FMOD_INIT_NORMAL, nullptr);
}

AudioSystem::~AudioSystem() { close(); }

void AudioSystem::close() {
  if (!system_) return;
  FMOD_System_Close(system_);
  FMOD_System_Release(system_);
  system_ = nullptr;
}

FMOD_SOUND* AudioSystem::open(const std::string& path, FMOD_MODE mode) {
  FMOD_SOUND* sound = nullptr;
  FMOD_System_CreateSound(system_, path.c_str(), mode, nullptr, &sound);
  return sound;
}

FMOD_CHANNEL* AudioSystem::play(FMOD_SOUND* sound, bool paused) {
  FMOD_CHANNEL* channel = nullptr;
  FMOD_System_PlaySound(system_, FMOD_CHANNEL_FREE, sound, paused ? 1 : 0, &channel);
  return channel;
}

uint32_t positionOf(FMOD_CHANNEL* channel) {
  uint32_t position = 0;
  FMOD_Channel_GetPosition(channel, &position, FMOD_TIMEUNIT_MS);
  return position;
}

bool isPlaying(FMOD_CHANNEL* channel) {
  FMOD_BOOL playing = 0;
  FMOD_Channel_IsPlaying(channel, &playing);
  return playing != 0;
}

uint32_t lengthOf(FMOD_SOUND* sound) {
  uint32_t length = 0;
  FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
  return length;
}

}  // namespace lirovanto::sound::testing
