// fixtures.h: what the sound tests share beyond the common test helpers: PCM that shows which
// source frame went where, measures of recorded sound, and an audio system set up through the
// API.
#pragma once

#include <cstdint>
#include <string>

#include "fmod.h"
#include "testsupport/AudioFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/Wait.h"
#include "tracker_module.h"

namespace lirovanto::sound::testing {

// The shared test helpers, by their plain names.
using testsupport::encodeAudio;
using testsupport::eventually;
using testsupport::haveProgram;
using testsupport::kRate;
using testsupport::Pcm;
using testsupport::readFile;
using testsupport::readWav;
using testsupport::runProgram;
using testsupport::ScratchFolder;
using testsupport::sinePcm;
using testsupport::startProgram;
using testsupport::writeFile;
using testsupport::writeWav;

// Stereo, frame i carries i: left = i & 0x7FFF, right = i >> 15. Shows exactly which frame
// of the source ended up where.
Pcm indexedPcm(double seconds);
int64_t frameIndexAt(const Pcm& pcm, size_t frame);
// Whether a recording of indexed frames plays frames 1 to sourceFrames - 1 of the source one
// after another from where frame 1 shows up: "" when it does, else what went wrong.
std::string frameOrderProblem(const Pcm& played, size_t sourceFrames);

// Dominant frequency (zero crossings of the left channel, over the stretches that carry
// sound), RMS level and peak level (0..1).
double frequencyOf(const Pcm& pcm, size_t first, size_t count);
double rmsOf(const Pcm& pcm, size_t first, size_t count);
double peakOf(const Pcm& pcm, size_t first, size_t count);
// The largest sample-to-sample step of a stereo recording between two frames (a click shows
// as a step far above the music's own).
int largestStep(const Pcm& pcm, size_t from, size_t to);

// A capture of the sound server as parec writes it (16-bit stereo, no header).
Pcm readRawPcm(const std::string& path);
// The first frame whose left sample is not silence (frames() when there is none).
size_t firstSoundFrame(const Pcm& pcm);
// Frames of sound: silences shorter than 2 ms (a sine's zero crossings) count as sound, longer
// ones (a pause, or a sound server running short on a busy machine) do not.
size_t soundIn(const Pcm& pcm);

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
  FMOD_CHANNEL* play(FMOD_SOUND* sound, bool paused = false);                 // null on failure

 private:
  FMOD_SYSTEM* system_ = nullptr;
  FMOD_RESULT init_ = FMOD_OK;
};

uint32_t positionOf(FMOD_CHANNEL* channel);
bool isPlaying(FMOD_CHANNEL* channel);
uint32_t lengthOf(FMOD_SOUND* sound);

}  // namespace lirovanto::sound::testing
