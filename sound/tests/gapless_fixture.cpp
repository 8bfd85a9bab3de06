// gapless_fixture.cpp: pieces of a source, queued playing, and the judging of the seams.
#include "gapless_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fixtures.h"

namespace lirovanto::sound::testing {
namespace {

// Cuts a source recording into files, plays them queued back to back into a WAV recording, and
// measures how well the result matches the source at the cuts. The cut positions given to
// writePieces must be the ones given to judgeSeams, since both count frames of the same source. A
// failed step shows in the data: writePieces returns fewer files than pieces, and playQueued
// returns an empty Pcm, which judgeSeams reports as not heard.
constexpr int kSilence = 16;          // quieter samples count as silence (codec noise)
constexpr size_t kSeamWindow = 2048;  // frames judged either side of a seam

bool sounding(const Pcm& pcm, size_t frame) {
  return std::abs(pcm.samples[2 * frame]) >= kSilence ||
         std::abs(pcm.samples[2 * frame + 1]) >= kSilence;
}

// [first, last] sounding frame; first > last when there is none.
std::pair<size_t, size_t> soundingSpan(const Pcm& pcm) {
  size_t first = 0;
  while (first < pcm.frames() && !sounding(pcm, first)) ++first;
  size_t last = pcm.frames();
  while (last > first && !sounding(pcm, last - 1)) --last;
  // With no frames at all this gives {0, 0}, which doesn't read as empty, so judgeSeams checks
  // frames() as well.
  return {first, last == 0 ? 0 : last - 1};
}

int largestStep(const Pcm& pcm, size_t from, size_t to) {
  int largest = 0;
  // Starts at 1 at the earliest, because frame 0 has no predecessor to step from.
  for (size_t frame = std::max<size_t>(from, 1); frame < std::min(to, pcm.frames()); ++frame) {
    for (size_t side = 0; side < 2; ++side) {
      const int step = pcm.samples[2 * frame + side] - pcm.samples[2 * (frame - 1) + side];
      largest = std::max(largest, std::abs(step));
    }
  }
  return largest;
}

Pcm framesOf(const Pcm& source, size_t from, size_t to) {
  Pcm piece;
  piece.samples.assign(source.samples.begin() + static_cast<ptrdiff_t>(2 * from),
                       source.samples.begin() + static_cast<ptrdiff_t>(2 * to));
  return piece;
}

}  // namespace

std::vector<std::string> writePieces(const ScratchFolder& dir, const Pcm& source,
                                     const std::vector<size_t>& cuts, const std::string& extension,
                                     const std::vector<std::string>& encoder) {
  // Cuts must ascend and stay within the source: cuts 100 and 250 in 400 frames give bounds 0,
  // 100, 250, 400, hence three pieces, each ending just before the next begins.
  std::vector<size_t> bounds = {0};
  bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  bounds.push_back(source.frames());
  std::vector<std::string> files;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::string name = dir / ("piece" + std::to_string(i + 1));
    const std::string wav = name + ".wav";
    writeWav(wav, framesOf(source, bounds[i], bounds[i + 1]));
    if (extension != ".wav") {
      const std::string encoded = name + extension;
      std::filesystem::remove(encoded);
      if (!encodeAudio(wav, encoded, encoder)) break;
      std::filesystem::remove(wav);
      files.push_back(encoded);
    } else {
      files.push_back(wav);
    }
  }
  return files;
}

Pcm playQueued(const std::string& recorded, const std::vector<std::string>& files) {
  {
    AudioSystem audio("wav:" + recorded);
    if (audio.initResult() != FMOD_OK || files.empty()) return {};
    std::vector<FMOD_SOUND*> sounds;
    for (const std::string& file : files) sounds.push_back(audio.open(file));
    // Held paused until the whole chain is queued, so the first piece can't run out before its
    // successor is known.
    FMOD_CHANNEL* first = audio.play(sounds[0], /*paused=*/true);
    FMOD_CHANNEL* last = first;
    for (size_t i = 1; i < sounds.size(); ++i) {
      FMOD_CHANNEL* next = nullptr;
      if (FMOD_Channel_QueueSound(last, sounds[i], &next) != FMOD_OK) return {};
      last = next;
    }
    FMOD_Channel_SetPaused(first, 0);
    if (!eventually([&] { return !isPlaying(last); })) return {};
  }
  // Read only after the block above has destroyed the system, which closes the output writing this
  // file.
  return readWav(recorded);
}

SeamReport judgeSeams(const Pcm& source, const Pcm& played, const std::vector<size_t>& cuts) {
  SeamReport report;
  const auto [sourceFirst, sourceLast] = soundingSpan(source);
  const auto [playedFirst, playedLast] = soundingSpan(played);
  if (played.frames() == 0 || playedFirst > playedLast) return report;
  report.heard = true;
  // Positive when the playback is longer: 500 silent frames inserted at a seam give 500, while
  // silence before or after the music doesn't count.
  report.lengthDifference = static_cast<int64_t>(playedLast - playedFirst) -
                            static_cast<int64_t>(sourceLast - sourceFirst);
  report.largestSourceStep = largestStep(source, 0, source.frames());
  for (size_t cut : cuts) {
    // Maps a cut to the recording by aligning the first sounding frames: cut 1000, source sound
    // from 10 and played sound from 300 put the seam at 1290.
    const size_t seam = playedFirst + (cut - sourceFirst);
    const size_t from = seam > kSeamWindow ? seam - kSeamWindow : 0;
    report.largestSeamStep =
        std::max(report.largestSeamStep, largestStep(played, from, seam + kSeamWindow));
  }
  // The spans include their last frame, hence the + 1.
  const size_t common = std::min(sourceLast - sourceFirst, playedLast - playedFirst) + 1;
  for (size_t i = 0; i < 2 * common; ++i) {
    if (played.samples[2 * playedFirst + i] != source.samples[2 * sourceFirst + i]) {
      ++report.samplesDiffering;
    }
  }
  return report;
}

}  // namespace lirovanto::sound::testing
