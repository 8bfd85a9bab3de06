// decoder.cpp: the buffered hand-out of frames, and the decoder table with the rule for
// moving on to the next row.
#include "decoder.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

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

// Ogg files are played through libvorbisfile first: for Vorbis FFmpeg cuts the last packet
// short by a few milliseconds, while the reference library keeps the exact length the granule
// positions state, so that tracks join without a gap. Told by the name, so that the file is
// still opened once; an Ogg file that is not Vorbis goes on to FFmpeg. Tags and lengths are
// read in the table's order.
bool hasOggName(const std::string& path) noexcept {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view extension = std::string_view(path).substr(dot);
  return strcasecmp(extension.data(), ".ogg") == 0 || strcasecmp(extension.data(), ".oga") == 0;
}

std::vector<const DecoderRow*> rowsFor(const std::string& path) {
  std::vector<const DecoderRow*> rows;
  for (const DecoderRow& row : kDecoderTable) rows.push_back(&row);
  if (hasOggName(path)) {
    std::stable_partition(rows.begin(), rows.end(), [](const DecoderRow* row) {
      return std::string_view(row->name) == "vorbisfile";
    });
  }
  return rows;
}

template <typename Result, typename Attempt>
Result firstRowThatTakes(std::span<const DecoderRow* const> rows, Attempt attempt) {
  std::optional<SoundError> firstRefusal;
  for (const DecoderRow* rowPointer : rows) {
    const DecoderRow& row = *rowPointer;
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
      rowsFor(path), [&](const DecoderRow& row) { return row.open(path, info); });
}

SoundInfo readSoundInfo(const std::string& path) {
  std::vector<const DecoderRow*> rows;
  for (const DecoderRow& row : kDecoderTable) rows.push_back(&row);
  return firstRowThatTakes<SoundInfo>(rows,
                                      [&](const DecoderRow& row) { return row.readInfo(path); });
}

}  // namespace lirovanto::sound
