// decoder.cpp: the buffered hand-out of frames, and the decoder table with the rule for
// moving on to the next row.
#include "decoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "../base/sound_error.h"
#include "ffmpeg_decoder.h"
#include "vorbis_decoder.h"

namespace lirovanto::sound {
namespace {

constexpr DecoderRow kDecoderTable[] = {
    {"ffmpeg", openFfmpegDecoder, readFfmpegInfo},
    {"vorbisfile", openVorbisDecoder, readVorbisInfo},
};

// Only a refusal of the file's contents sends it to the next row; a missing, unreadable or
// special file, or a lack of memory, is the same for every decoder.
bool refusesContents(const SoundError& error) noexcept {
  return error.code() == FMOD_ERR_FORMAT || error.code() == FMOD_ERR_CODEC;
}

template <typename Result, typename Attempt>
Result firstRowThatTakes(Attempt attempt) {
  std::optional<SoundError> firstRefusal;
  for (const DecoderRow& row : kDecoderTable) {
    try {
      return attempt(row);
    } catch (const SoundError& error) {
      if (!refusesContents(error)) throw;
      if (!firstRefusal) firstRefusal = error;
    }
  }
  throw *firstRefusal;
}

}  // namespace

size_t BufferedDecoder::read(float* out, size_t frames) noexcept {
  size_t done = 0;
  try {
    while (done < frames) {
      const size_t available = (pending_.size() - pendingOffset_) / kMixChannels;
      if (available == 0) {
        if (finished_) break;
        dropPending();
        if (!decodeMore()) break;
        continue;
      }
      const size_t take = std::min(available, frames - done);
      std::memcpy(out + done * kMixChannels, pending_.data() + pendingOffset_,
                  take * kMixChannels * sizeof(float));
      pendingOffset_ += take * kMixChannels;
      done += take;
    }
  } catch (...) {
    finished_ = true;
  }
  return done;
}

void BufferedDecoder::dropPending() noexcept {
  pending_.clear();
  pendingOffset_ = 0;
}

std::span<const DecoderRow> decoderTable() noexcept { return kDecoderTable; }

std::unique_ptr<Decoder> openDecoder(const std::string& path, SoundInfo* info) {
  return firstRowThatTakes<std::unique_ptr<Decoder>>(
      [&](const DecoderRow& row) { return row.open(path, info); });
}

SoundInfo readSoundInfo(const std::string& path) {
  return firstRowThatTakes<SoundInfo>([&](const DecoderRow& row) { return row.readInfo(path); });
}

}  // namespace lirovanto::sound
