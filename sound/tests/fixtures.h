// fixtures.h: what the sound tests share: a scratch folder, fixture files written by the tests
// (WAV bytes of our own, or made with ffmpeg and sox), a reader for recorded WAV files, child
// processes, and an audio system set up through the API.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fmod.h"
#include "tracker_module.h"

namespace lirovanto::sound::testing {

inline constexpr int kRate = 44100;

// A fresh folder under /tmp, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Interleaved 16-bit frames, `channels` per frame.
struct Pcm {
  int channels = 2;
  int rate = kRate;
  std::vector<int16_t> samples;
  size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
};

void writeWav(const std::string& path, const Pcm& pcm);
Pcm readWav(const std::string& path);  // 16-bit PCM only; empty on any problem
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Stereo, frame i carries i: left = i & 0x7FFF, right = i >> 15. Shows exactly which frame
// of the source ended up where.
Pcm indexedPcm(double seconds);
int64_t frameIndexAt(const Pcm& pcm, size_t frame);
// A sine of `hz` at `amplitude` (0..1) on both channels.
Pcm sinePcm(double seconds, double hz, double amplitude);

// Runs a program (no shell) and waits; true on exit status 0. Output goes to /dev/null.
bool run(const std::vector<std::string>& argv);
// Starts a program with stdout into `outputPath` (or /dev/null when empty); returns its pid.
pid_t spawn(const std::vector<std::string>& argv, const std::string& outputPath = {});
bool haveProgram(const std::string& name);

// Encodes a WAV with ffmpeg into `path`, with extra arguments (codec, tags, ...).
bool encode(const std::string& wav, const std::string& path, const std::vector<std::string>& extra);

// Dominant frequency (zero crossings of the left channel, over the stretches that carry
// sound), RMS level and peak level (0..1).
double frequencyOf(const Pcm& pcm, size_t first, size_t count);
double rmsOf(const Pcm& pcm, size_t first, size_t count);
double peakOf(const Pcm& pcm, size_t first, size_t count);

// Polls `done` every few milliseconds; false when it never turned true (a hang guard, not a
// speed check: the limit is generous).
bool eventually(const std::function<bool()>& done, int seconds = 20);

// Sets LIROVANTO_AUDIO and LIROVANTO_AUDIO_SPEED, then creates and initialises a system.
class AudioSystem {
 public:
  explicit AudioSystem(const std::string& output, const std::string& speed = "max");
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;
  FMOD_SYSTEM* get() const { return system_; }
  FMOD_RESULT initResult() const { return init_; }
  void close();  // Close and Release now (the destructor does it otherwise)

  FMOD_SOUND* open(const std::string& path, FMOD_MODE mode = FMOD_SOFTWARE);  // null on failure
  FMOD_CHANNEL* play(FMOD_SOUND* sound, bool paused = false);                   // null on failure

 private:
  FMOD_SYSTEM* system_ = nullptr;
  FMOD_RESULT init_ = FMOD_OK;
};

uint32_t positionOf(FMOD_CHANNEL* channel);
bool isPlaying(FMOD_CHANNEL* channel);
uint32_t lengthOf(FMOD_SOUND* sound);

}  // namespace lirovanto::sound::testing
