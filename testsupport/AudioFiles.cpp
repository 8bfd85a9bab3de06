// AudioFiles.cpp: WAV bytes, sines and tones made with sox and ffmpeg.
#include "testsupport/AudioFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"

namespace lirovanto::testsupport {
namespace {

void putLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t getLe(const std::string& in, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    // The step through unsigned char matters: a byte of 0xFF in a signed char would widen to all
    // ones and spoil the higher bytes.
    value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
             << (8 * i);
  }
  return value;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void writeWav(const std::string& path, const Pcm& pcm) {
  const auto dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36.
  putLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  putLe(out, 16, 4);
  putLe(out, 1, 2);
  putLe(out, static_cast<uint32_t>(pcm.channels), 2);
  putLe(out, static_cast<uint32_t>(pcm.rate), 4);
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  putLe(out, static_cast<uint32_t>(pcm.rate * pcm.channels * 2), 4);
  putLe(out, static_cast<uint32_t>(pcm.channels * 2), 2);
  putLe(out, 16, 2);
  out += "data";
  putLe(out, dataBytes, 4);
  // The samples are copied as they lie in memory, which matches WAV's byte order on a
  // little-endian machine; readWav() relies on the same.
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
      // The chunk's body starts at +8 with a two-byte format tag, so the channels are at +10 and
      // the rate at +12.
      pcm.channels = static_cast<int>(getLe(in, at + 10, 2));
      pcm.rate = static_cast<int>(getLe(in, at + 12, 4));
    } else if (id == "data") {
      // The stated size is held to what the file really has, and an odd last byte is dropped: 100
      // stated with 51 left gives 50 bytes, 25 samples.
      const size_t bytes = std::min<size_t>(size, in.size() - at - 8) / 2 * 2;
      pcm.samples.resize(bytes / 2);
      if (bytes > 0) std::memcpy(pcm.samples.data(), in.data() + at + 8, bytes);
      return pcm;
    }
    // Chunks are padded to an even length that their size does not count: a size of 5 moves on by
    // 14.
    at += 8 + size + (size & 1);
  }
  return pcm;
}

Pcm sinePcm(double seconds, double hz, double amplitude) {
  Pcm pcm;
  const auto frames = static_cast<size_t>(seconds * kRate);
  pcm.samples.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double value = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate);
    // Scaling by 32767 keeps both peaks of a full-amplitude sine within int16_t.
    pcm.samples[2 * i] = pcm.samples[2 * i + 1] = static_cast<int16_t>(std::lround(value * 32767));
  }
  return pcm;
}

bool makeTone(const std::string& path, const Tone& tone,
              const std::vector<std::string>& encoderArgs) {
  const bool wav = endsWith(path, ".wav");
  const std::string source = wav ? path : path + ".source.wav";
  if (!runProgram({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", source, "synth",
                   std::to_string(tone.seconds), "sine", tone.hz, "vol",
                   std::to_string(tone.volume)})) {
    return false;
  }
  if (wav) return true;
  const bool made = encodeAudio(source, path, encoderArgs);
  // The source goes whether or not the encoding worked.
  std::remove(source.c_str());
  return made;
}

bool encodeAudio(const std::string& source, const std::string& path,
                 const std::vector<std::string>& encoderArgs) {
  // With -y an existing file is replaced without a question. The encoder's arguments stand between
  // the source and the output path, so they can bring in a further input, as coverArguments()
  // does.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source};
  argv.insert(argv.end(), encoderArgs.begin(), encoderArgs.end());
  argv.push_back(path);
  return runProgram(argv);
}

std::vector<std::string> tagArguments(const std::string& artist, const std::string& title) {
  std::vector<std::string> args;
  if (!artist.empty()) args.insert(args.end(), {"-metadata", "artist=" + artist});
  if (!title.empty()) args.insert(args.end(), {"-metadata", "title=" + title});
  return args;
}

bool makePicture(const std::string& path, const std::string& colour) {
  // The colour source has no end of its own; the limit of one frame is what lets ffmpeg finish.
  return runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "color=c=" + colour + ":s=16x16", "-frames:v", "1", path});
}

std::vector<std::string> coverArguments(const std::string& path) {
  // The audio source is input 0 and the picture input 1, which the two maps rely on. Output
  // options must come after this list, because ffmpeg applies options before an -i to that input.
  return {
      "-i",   path,   "-map",           "0:a",          "-map",          "1:v",
      "-c:v", "copy", "-disposition:v", "attached_pic", "-metadata:s:v", "comment=Cover (front)"};
}

}  // namespace lirovanto::testsupport
