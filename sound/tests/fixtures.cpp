// fixtures.cpp: helpers of the sound tests.
#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace lirovanto::sound::testing {

// Makes and measures 16-bit PCM for the sound tests and wraps the C calls they repeat. Recordings
// are judged either by identity, with frames that carry their own number and are read back by
// frameIndexAt and frameOrderProblem, or by measurement of pitch, level, steps and silence.
// AudioSystem passes the output and speed through environment variables and owns one system until
// close().
Pcm indexedPcm(double seconds) {
  Pcm pcm;
  const auto frames = static_cast<size_t>(seconds * kRate);
  pcm.samples.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    // The index is split so that both samples stay non-negative: 15 bits on the left, the rest on
    // the right. Frame 40000 becomes 7232 and 1.
    pcm.samples[2 * i] = static_cast<int16_t>(i & 0x7FFF);
    pcm.samples[2 * i + 1] = static_cast<int16_t>(i >> 15);
  }
  return pcm;
}

// Joins the two halves again: 7232 | (1 << 15) is 40000. The frame must lie inside the recording;
// there is no bounds check.
int64_t frameIndexAt(const Pcm& pcm, size_t frame) {
  return int64_t{pcm.samples[2 * frame]} | (int64_t{pcm.samples[2 * frame + 1]} << 15);
}

// Returns an empty string when the order is right. The search starts from source frame 1 because
// frame 0 is two zero samples and cannot be told from silence.
std::string frameOrderProblem(const Pcm& played, size_t sourceFrames) {
  size_t first = 0;
  while (first < played.frames() && frameIndexAt(played, first) != 1) ++first;
  if (first == played.frames()) return "frame 1 of the source never played";
  // The 1 stands for the skipped frame 0: a source of 4 frames needs 3 from here on, numbered 1, 2
  // and 3. Anything recorded after them is ignored.
  if (played.frames() - first + 1 < sourceFrames) return "the recording ends too soon";
  for (size_t i = 0; i + 1 < sourceFrames; ++i) {
    if (frameIndexAt(played, first + i) != static_cast<int64_t>(i + 1)) {
      return "output frame " + std::to_string(first + i) + " carries source frame " +
             std::to_string(frameIndexAt(played, first + i)) + ", not " + std::to_string(i + 1);
    }
  }
  return "";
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
      // Counts rising zero crossings on the first channel, one per period of a simple tone.
      if (pcm.samples[(i - 1) * channels] < 0 && pcm.samples[i * channels] >= 0) ++crossings;
    }
    // A block of 240 frames has 239 neighbouring pairs. Steps between blocks are left out of both
    // counts, so the ratio holds.
    frames += block - 1;
  }
  return frames ? static_cast<double>(crossings) * pcm.rate / static_cast<double>(frames) : 0;
}

double peakOf(const Pcm& pcm, size_t first, size_t count) {
  int peak = 0;
  for (size_t i = first * static_cast<size_t>(pcm.channels);
       i < (first + count) * static_cast<size_t>(pcm.channels) && i < pcm.samples.size(); ++i) {
    // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
    peak = std::max(peak, std::abs(int{pcm.samples[i]}));
  }
  return peak / 32768.0;
}

int largestStep(const Pcm& pcm, size_t from, size_t to) {
  int largest = 0;
  // Starts at 1 at the earliest, because each frame is compared with the one before. Assumes two
  // channels.
  for (size_t frame = std::max<size_t>(from, 1); frame < std::min(to, pcm.frames()); ++frame) {
    for (size_t side = 0; side < 2; ++side) {
      const int step = pcm.samples[2 * frame + side] - pcm.samples[2 * (frame - 1) + side];
      largest = std::max(largest, std::abs(step));
    }
  }
  return largest;
}

Pcm readRawPcm(const std::string& path) {
  Pcm pcm;
  const std::string bytes = readFile(path);
  // Four bytes make a stereo frame; a partial one at the end is dropped, so 10 bytes give 4
  // samples.
  pcm.samples.resize(bytes.size() / 4 * 2);
  if (!pcm.samples.empty()) std::memcpy(pcm.samples.data(), bytes.data(), pcm.samples.size() * 2);
  return pcm;
}

// Looks at the left channel only and returns the frame count when nothing reaches the threshold.
size_t firstSoundFrame(const Pcm& pcm) {
  size_t frame = 0;
  while (frame < pcm.frames() && std::abs(pcm.samples[2 * frame]) < 64) ++frame;
  return frame;
}

size_t soundIn(const Pcm& pcm) {
  constexpr size_t kShortSilence = kRate / 500;
  size_t sound = 0;
  size_t quiet = 0;
  for (size_t frame = firstSoundFrame(pcm); frame < pcm.frames(); ++frame) {
    if (std::abs(pcm.samples[2 * frame]) >= 64) {
      // A gap under 2 ms counts as sound, as a wave passes through zero: loud, three quiet, loud
      // gives 1 + 4 = 5. Longer gaps and the quiet tail add nothing.
      sound += quiet < kShortSilence ? quiet + 1 : 1;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return sound;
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

AudioSystem::AudioSystem(const std::string& output, const std::string& speed) {
  setenv("LIROVANTO_AUDIO", output.c_str(), 1);
  setenv("LIROVANTO_AUDIO_SPEED", speed.c_str(), 1);
  if (FMOD_System_Create(&system_) != FMOD_OK) throw std::runtime_error("FMOD_System_Create");
  // A failed Init is kept rather than thrown, so tests can work with a system that has no output.
  init_ = FMOD_System_Init(system_, 32, FMOD_INIT_NORMAL, nullptr);
}

AudioSystem::~AudioSystem() { close(); }

// May be called again: the pointer is cleared, so the destructor does nothing after an explicit
// close.
void AudioSystem::close() {
  if (!system_) return;
  FMOD_System_Close(system_);
  FMOD_System_Release(system_);
  system_ = nullptr;
}

// The result code is dropped; a refused call shows as null, as in play().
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

// A refused handle reads as 0 here, the same as the start of the sound.
uint32_t positionOf(FMOD_CHANNEL* channel) {
  uint32_t position = 0;
  FMOD_Channel_GetPosition(channel, &position, FMOD_TIMEUNIT_MS);
  return position;
}

// False means either ended or refused; tests that need to tell them apart call
// FMOD_Channel_IsPlaying directly.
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
