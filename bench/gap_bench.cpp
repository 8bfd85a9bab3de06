// gap_bench: how tracks join. A 3-second tone is cut into three files per format (WAV, FLAC,
// MP3, Ogg Vorbis, Opus); the sound library plays them queued one after another into its WAV
// output, and the recording is measured against the source: the frames gained or lost per
// seam (a gap shows as frames gained, silence added; goal 0 for WAV and FLAC) and the largest
// sample-to-sample step near a seam against the tone's own largest step (a click). The
// reference, measured in the same run on the same files: FFmpeg decoding each file on its own
// and the results laid end to end, which is as gapless as the files allow.
// Usage: gap_bench
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "gapless_fixture.h"

using namespace lirovanto::sound::testing;

namespace {

struct Format {
  const char* extension;
  std::vector<std::string> encoder;
};

// FFmpeg's own decoding of each file, laid end to end.
Pcm ffmpegJoined(const ScratchFolder& dir, const std::vector<std::string>& files) {
  Pcm joined;
  for (const std::string& file : files) {
    const std::string decoded = dir / "reference.raw";
    if (!runProgram({"ffmpeg", "-v", "error", "-y", "-i", file, "-ar", "44100", "-ac", "2", "-f",
                     "s16le", decoded})) {
      return {};
    }
    const std::string bytes = readFile(decoded);
    const size_t base = joined.samples.size();
    joined.samples.resize(base + bytes.size() / 2);
    std::memcpy(joined.samples.data() + base, bytes.data(), bytes.size() / 2 * 2);
  }
  return joined;
}

void print(const char* who, const char* extension, const SeamReport& report, size_t seams) {
  if (!report.heard) {
    std::printf("%-6s %-8s nothing heard\n", extension, who);
    return;
  }
  std::printf(
      "%-6s %-8s %+8.1f frames per seam   step at seams %.2f x the tone's   %zu samples "
      "unlike the source\n",
      extension, who, static_cast<double>(report.lengthDifference) / seams,
      static_cast<double>(report.largestSeamStep) / report.largestSourceStep,
      report.samplesDiffering);
}

}  // namespace

int main() {
  if (!haveProgram("ffmpeg")) {
    std::fprintf(stderr, "gap_bench needs ffmpeg\n");
    return 1;
  }
  const Format formats[] = {
      {".wav", {}},
      {".flac", {}},
      {".mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
      {".ogg", {"-c:a", "libvorbis", "-q:a", "6"}},
      {".opus", {"-c:a", "libopus", "-b:a", "128k"}},
  };
  const Pcm source = sinePcm(3.0, kToneHz, kToneAmplitude);
  const std::vector<size_t> cuts = {kRate + 123, 2 * kRate - 77};
  ScratchFolder dir("gap-bench");
  std::printf("a %.0f Hz tone of 3 s cut into 3 files; gap = frames gained per seam\n", kToneHz);
  for (const Format& format : formats) {
    const auto files = writePieces(dir, source, cuts, format.extension, format.encoder);
    if (files.size() != cuts.size() + 1) {
      std::printf("%-6s cannot make the files\n", format.extension);
      continue;
    }
    const Pcm ours = playQueued(dir / "ours.wav", files);
    print("ours", format.extension, judgeSeams(source, ours, cuts), cuts.size());
    print("ffmpeg", format.extension, judgeSeams(source, ffmpegJoined(dir, files), cuts),
          cuts.size());
  }
  return 0;
}
