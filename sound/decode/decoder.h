// decoder.h: what the mixer pulls a sound's audio from (stereo float frames at the mixer's
// rate, with sample-accurate seeking; memory stays bounded whatever the file's length), and
// the table of decoders a file is tried with: FFmpeg first, then a format's reference
// library for files FFmpeg refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sound_info.h"
#include "stereo_resampler.h"

namespace lirovanto::sound {

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Writes up to `frames` interleaved stereo frames; fewer only at the end of the audio (or
  // after an unrecoverable error, which counts as the end).
  virtual size_t read(float* out, size_t frames) noexcept = 0;
  virtual bool finished() const noexcept = 0;
  // Continues at `frame` (in mixer frames from the start). False, and finished, on failure.
  virtual bool seek(uint64_t frame) noexcept = 0;
};

// A decoder that converts audio in blocks and hands the frames out from a buffer.
class BufferedDecoder : public Decoder {
 public:
  size_t read(float* out, size_t frames) noexcept final;
  bool finished() const noexcept final { return finished_; }

 protected:
  // Appends the next converted frames to pending_ (empty when called); false at the end.
  // May throw: read() then ends the audio.
  virtual bool decodeMore() = 0;
  void dropPending() noexcept;

  std::vector<float> pending_;  // converted frames not handed out yet
  size_t pendingOffset_ = 0;    // in floats
  bool finished_ = false;
};

struct DecoderRow {
  const char* name;
  // Opens the file and decodes its first audio, so that an undecodable file fails here.
  // With `info`, also reads the file's tags and length into it. Throws SoundError.
  std::unique_ptr<Decoder> (*open)(const std::string& path, SoundInfo* info);
  // Tags and length without decoding audio. Throws SoundError.
  SoundInfo (*readInfo)(const std::string& path);
};

// The rows in the order they are tried.
std::span<const DecoderRow> decoderTable() noexcept;

// The first row that takes the file. A file that no row takes fails with the first row's
// error; a missing, unreadable or special file fails at once. Throw SoundError.
std::unique_ptr<Decoder> openDecoder(const std::string& path, SoundInfo* info = nullptr);
SoundInfo readSoundInfo(const std::string& path);

}  // namespace lirovanto::sound
