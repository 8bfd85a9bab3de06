// AudioFiles.h: audio for the tests: 16-bit PCM written and read as WAV bytes of our own, and
// tones made with sox, encoded into other formats with ffmpeg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lirovanto::testsupport {

inline constexpr int kRate = 44100;

// Interleaved 16-bit frames, `channels` per frame.
struct Pcm {
  int channels = 2;
  int rate = kRate;
  std::vector<int16_t> samples;
  size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
};

void writeWav(const std::string& path, const Pcm& pcm);
Pcm readWav(const std::string& path);  // 16-bit PCM only; empty on any problem
// A sine of `hz` at `amplitude` (0..1) on both channels.
Pcm sinePcm(double seconds, double hz, double amplitude);

// A stereo 44.1 kHz 16-bit sine made by sox.
struct Tone {
  double seconds = 1.0;
  std::string hz = "440";  // a frequency, or a sweep such as "220-880"
  double volume = 0.5;     // of full scale
};

// Writes the tone into `path`: as WAV for a ".wav" name, else encoded by ffmpeg (the format
// follows the extension) with `encoderArgs` (codec, bit rate, tags) from a WAV beside it that
// is removed again. False when sox or ffmpeg failed.
bool makeTone(const std::string& path, const Tone& tone,
              const std::vector<std::string>& encoderArgs = {});
// Encodes the audio file `source` into `path` with ffmpeg; false when it failed.
bool encodeAudio(const std::string& source, const std::string& path,
                 const std::vector<std::string>& encoderArgs = {});
// ffmpeg's arguments for ARTIST and TITLE tags; an empty text writes no tag.
std::vector<std::string> tagArguments(const std::string& artist, const std::string& title);

// Writes a small picture of one colour into `path` (PNG or JPEG, as its extension says) with
// ffmpeg; false when it failed.
bool makePicture(const std::string& path, const std::string& colour = "red");
// ffmpeg's arguments that store the picture at `path` in the encoded file as its front cover,
// beside the audio (for MP3, FLAC and M4A).
std::vector<std::string> coverArguments(const std::string& path);

}  // namespace lirovanto::testsupport
