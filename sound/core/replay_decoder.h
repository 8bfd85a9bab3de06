// replay_decoder.h: a decoder that keeps what it handed out last, so that a channel can hand
// the same frames out again when the output takes back audio it was given but has not played
// yet (a change of volume or a seek, heard at once instead of after the output's queue). The
// frames come back exactly, without seeking the decoder, which for some formats lands only
// near the frame asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "../decode/decoder.h"

namespace lirovanto::sound {

class ReplayDecoder {
 public:
  // Keeps up to `keptFrames` frames; the memory is taken at the first read.
  ReplayDecoder(std::unique_ptr<Decoder> decoder, size_t keptFrames);

  // Frames read again come first, then the decoder's; fewer than `frames` only at the end.
  size_t read(float* out, size_t frames) noexcept;
  // Forgets what it kept.
  bool seek(uint64_t frame) noexcept;
  // How many of the frames read last can be read again.
  size_t rereadable() const noexcept { return kept_ - pending_; }
  // The last `frames` read (at most rereadable()) are the next ones read.
  void unread(size_t frames) noexcept;

 private:
  void keep(const float* frames, size_t count);

  std::unique_ptr<Decoder> decoder_;
  const size_t capacity_;
  std::vector<float> ring_;  // the frames read last, in a ring of capacity_ frames
  size_t end_ = 0;           // ring frame after the newest one
  size_t kept_ = 0;          // frames in the ring
  size_t pending_ = 0;       // of them, the newest ones still to be read again
};

}  // namespace lirovanto::sound
