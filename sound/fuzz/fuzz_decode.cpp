// fuzz_decode.cpp: libFuzzer target. Arbitrary bytes go through the same steps as a file the
// player is given: open, tags and length, then decoding with a seek in between.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/sound_error.h"
#include "decode/decoder.h"
#include "decode/sound_info.h"

using namespace lirovanto::sound;

namespace {

constexpr size_t kMaxFrames = kMixRate * 4;  // decode at most a few seconds per input

void decodeSome(Decoder& decoder, size_t frames) {
  std::vector<float> buffer(4096 * kMixChannels);
  size_t done = 0;
  while (done < frames) {
    const size_t got = decoder.read(buffer.data(), 4096);
    done += got;
    if (got < 4096) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes live in an anonymous in-memory file that is opened by its /proc name.
  const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    const SoundInfo info = readSoundInfo(path);
    for (const char* name : {"ARTIST", "TITLE"}) (void)info.findTag(name, 0);
  } catch (const SoundError&) {}
  try {
    const std::unique_ptr<Decoder> decoder = openDecoder(path);
    decodeSome(*decoder, kMaxFrames / 2);
    const uint64_t target = size > 0 ? data[size - 1] * uint64_t{kMixRate} / 50 : 0;
    decoder->seek(target);
    decodeSome(*decoder, kMaxFrames / 2);
  } catch (const SoundError&) {}
  ::close(fd);
  return 0;
}
