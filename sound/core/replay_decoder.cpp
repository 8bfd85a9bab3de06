// replay_decoder.cpp: the ring of frames a channel can read again.
#include "replay_decoder.h"

#include <algorithm>
#include <utility>

#include "../base/mix_format.h"

namespace lirovanto::sound {

ReplayDecoder::ReplayDecoder(std::unique_ptr<Decoder> decoder, size_t keptFrames)
    : decoder_(std::move(decoder)), capacity_(keptFrames) {}

size_t ReplayDecoder::read(float* out, size_t frames) noexcept {
  size_t done = 0;
  while (pending_ > 0 && done < frames) {
    // The oldest pending frame lies pending_ behind end_; adding capacity_ first keeps the
    // unsigned subtraction from wrapping. With capacity 8, end 2 and 5 pending, the copy takes 3
    // frames from frame 5, then 2 from frame 0.
    const size_t start = (end_ + capacity_ - pending_) % capacity_;
    const size_t count = std::min({frames - done, pending_, capacity_ - start});
    std::copy_n(ring_.data() + start * kMixChannels, count * kMixChannels,
                out + done * kMixChannels);
    pending_ -= count;
    done += count;
  }
  if (done == frames) return done;
  // Nothing is pending by now, so the new frames follow the last one handed out, in the ring as in
  // `out`.
  const size_t got = decoder_->read(out + done * kMixChannels, frames - done);
  keep(out + done * kMixChannels, got);
  return done + got;
}

void ReplayDecoder::keep(const float* frames, size_t count) {
  if (capacity_ == 0 || count == 0) return;
  if (ring_.empty()) ring_.resize(capacity_ * kMixChannels);
  if (count > capacity_) {  // only the newest fit
    frames += (count - capacity_) * kMixChannels;
    count = capacity_;
  }
  while (count > 0) {
    const size_t piece = std::min(count, capacity_ - end_);
    std::copy_n(frames, piece * kMixChannels, ring_.data() + end_ * kMixChannels);
    frames += piece * kMixChannels;
    count -= piece;
    end_ = (end_ + piece) % capacity_;
    kept_ = std::min(kept_ + piece, capacity_);
  }
}

bool ReplayDecoder::seek(uint64_t frame) noexcept {
  // end_ may stay where it is, since reads count back from it by pending_.
  kept_ = 0;
  pending_ = 0;
  return decoder_->seek(frame);
}

// Repeated calls add up, and the limit keeps pending_ from exceeding kept_.
void ReplayDecoder::unread(size_t frames) noexcept { pending_ += std::min(frames, rereadable()); }

}  // namespace lirovanto::sound
