// gapless_fixture.h: a source cut into pieces, the pieces played queued one after another,
// and what the recording shows at the seams; shared by the gapless tests and the gap benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/AudioFiles.h"
#include "testsupport/ScratchFolder.h"

namespace lirovanto::sound::testing {

inline constexpr double kToneHz = 440;
inline constexpr double kToneAmplitude = 0.5;

// Writes the frames of `source` between the cuts (frame numbers, ascending) into one file
// each, "piece1" + extension and on, as WAV then encoded by ffmpeg with `encoder` unless the
// extension is ".wav". The files' paths; fewer when a file could not be made.
std::vector<std::string> writePieces(const testsupport::ScratchFolder& dir,
                                     const testsupport::Pcm& source,
                                     const std::vector<size_t>& cuts, const std::string& extension,
                                     const std::vector<std::string>& encoder);

// Plays the files through the API into the WAV output `recorded` as fast as it can, each one
// queued after the one before (all queued before the first starts), and reads the recording.
testsupport::Pcm playQueued(const std::string& recorded, const std::vector<std::string>& files);

// The recording against its source, from the first to the last sample that is not silence.
struct SeamReport {
  bool heard = false;
  int64_t lengthDifference = 0;  // frames played minus frames of the source
  int largestSeamStep = 0;       // largest sample-to-sample step near a seam
  int largestSourceStep = 0;     // the same anywhere in the source
  size_t samplesDiffering = 0;   // samples unlike the source's, over the common length
};
SeamReport judgeSeams(const testsupport::Pcm& source, const testsupport::Pcm& played,
                      const std::vector<size_t>& cuts);

}  // namespace lirovanto::sound::testing
