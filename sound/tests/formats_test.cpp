// formats_test.cpp: what open-only mode reads from every format (length within 50 ms of the
// decoded audio, ARTIST and TITLE as UTF-8 from each tag format), and how bad input is
// answered: an error code, never a crash or a wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/sound_error.h"
#include "decode/decoder.h"
#include "decode/sound_info.h"
#include "fixtures.h"

using namespace lirovanto::sound;
using namespace lirovanto::sound::testing;

namespace {

// The number of milliseconds our decoder actually delivers.
int64_t decodedMs(const std::string& path) {
  const std::unique_ptr<Decoder> decoder = openDecoder(path);
  std::vector<float> buffer(4096 * kMixChannels);
  uint64_t frames = 0;
  for (;;) {
    const size_t got = decoder->read(buffer.data(), 4096);
    frames += got;
    if (got < 4096) break;
  }
  return static_cast<int64_t>(frames * 1000 / kMixRate);
}

struct TagsAndLength {
  FMOD_RESULT result = FMOD_OK;
  std::string artist;
  std::string title;
  bool hasArtist = false;
  bool hasTitle = false;
  uint32_t length = 0;
};

// Reads a file the way the playlist does when files are added.
TagsAndLength readAsPlaylistDoes(FMOD_SYSTEM* system, const std::string& path) {
  TagsAndLength out;
  FMOD_SOUND* sound = nullptr;
  out.result = FMOD_System_CreateSound(system, path.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound);
  FMOD_TAG tag{};
  if (FMOD_Sound_GetTag(sound, "ARTIST", 0, &tag) == FMOD_OK) {
    out.hasArtist = true;
    out.artist = tag.Data;
  }
  tag = FMOD_TAG{};
  if (FMOD_Sound_GetTag(sound, "TITLE", 0, &tag) == FMOD_OK) {
    out.hasTitle = true;
    out.title = tag.Data;
  }
  FMOD_Sound_GetLength(sound, &out.length, FMOD_TIMEUNIT_MS);
  if (sound) FMOD_Sound_Release(sound);
  return out;
}

class FormatsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveProgram("ffmpeg")) {
      GTEST_SKIP() << "ffmpeg is not installed";
    }
    dir = new ScratchFolder("sound");
    tone = *dir / "tone.wav";
    writeWav(tone, sinePcm(2.5, 440, 0.5));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!dir) {
      GTEST_SKIP() << "ffmpeg is not installed";
    }
    ASSERT_EQ(FMOD_System_Create(&system),
              FMOD_OK);  // never initialised: open-only needs no output
  }
  void TearDown() override {
    if (system) FMOD_System_Release(system);
  }

  static ScratchFolder* dir;
  static std::string tone;
  FMOD_SYSTEM* system = nullptr;
};
ScratchFolder* FormatsTest::dir = nullptr;
std::string FormatsTest::tone;

const std::string kArtist = "Zoë Ünderwood ✓";
const std::string kTitle = "Çà et là — 夜";

TEST_F(FormatsTest, EveryFormatGivesItsLengthAndUtf8Tags) {
  struct Case {
    const char* file;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"cbr.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
      {"id3v23.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3"}},  // UTF-16 frames
      {"vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4"}},
      {"vorbis.ogg", {"-c:a", "libvorbis"}},
      {"opus.opus", {"-c:a", "libopus"}},
      {"flac.flac", {}},
      {"riff.wav", {}},
      {"aiff.aiff", {}},
      {"aac.m4a", {"-c:a", "aac"}},
      {"wma.wma", {"-c:a", "wmav2"}},
      {"ape.wv", {}},  // WavPack with APEv2 tags
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = *dir / c.file;
    std::vector<std::string> arguments = c.arguments;
    for (const std::string& tag : {"artist=" + kArtist, "title=" + kTitle}) {
      arguments.insert(arguments.end(), {"-metadata", tag});
    }
    ASSERT_TRUE(encodeAudio(tone, path, arguments));
    const TagsAndLength read = readAsPlaylistDoes(system, path);
    ASSERT_EQ(read.result, FMOD_OK);
    if (std::string(c.file) != "aiff.aiff") {  // AIFF has no artist field
      EXPECT_EQ(read.artist, kArtist);
    }
    EXPECT_EQ(read.title, kTitle);
    EXPECT_NEAR(static_cast<double>(read.length), static_cast<double>(decodedMs(path)), 50);
    EXPECT_NEAR(static_cast<double>(read.length), 2500, 80);
  }
}

// The cover a file holds comes out byte for byte with its type, from a sound opened for its
// tags only; a file without one has none.
TEST_F(FormatsTest, TheCoverAFileHoldsComesOutWhole) {
  const std::string png = *dir / "cover.png";
  ASSERT_TRUE(lirovanto::testsupport::makePicture(png));
  const std::string picture = readFile(png);
  struct Case {
    const char* file;
    std::vector<std::string> arguments;
    bool hasCover;
  };
  const std::vector<Case> cases = {
      {"cover.mp3", {"-c:a", "libmp3lame"}, true},
      {"cover.flac", {}, true},
      {"cover.m4a", {"-c:a", "aac"}, true},
      {"plain.flac", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = *dir / c.file;
    std::vector<std::string> arguments =
        c.hasCover ? lirovanto::testsupport::coverArguments(png) : std::vector<std::string>{};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ASSERT_TRUE(encodeAudio(tone, path, arguments));
    FMOD_SOUND* sound = nullptr;
    ASSERT_EQ(FMOD_System_CreateSound(system, path.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound),
              FMOD_OK);
    const void* data = nullptr;
    uint32_t length = 0;
    const char* type = nullptr;
    const FMOD_RESULT result = FMOD_Sound_GetPicture(sound, &data, &length, &type);
    if (c.hasCover) {
      ASSERT_EQ(result, FMOD_OK);
      EXPECT_EQ(std::string(static_cast<const char*>(data), length), picture);
      EXPECT_STREQ(type, "image/png");
    } else {
      EXPECT_EQ(result, FMOD_ERR_TAGNOTFOUND);
    }
    EXPECT_EQ(FMOD_Sound_GetPicture(sound, nullptr, &length, &type), FMOD_ERR_INVALID_PARAM);
    FMOD_Sound_Release(sound);
    EXPECT_EQ(FMOD_Sound_GetPicture(sound, &data, &length, &type), FMOD_ERR_INVALID_HANDLE);
  }
}

TEST_F(FormatsTest, VbrMp3WithoutAHeaderIsMeasuredByItsPackets) {
  const std::string path = *dir / "noxing.mp3";
  Pcm sweep;  // changing content makes the encoder vary its frame sizes
  for (int part = 0; part < 6; ++part) {
    const Pcm piece = sinePcm(1.0, 200.0 + 900.0 * part, part % 2 ? 0.9 : 0.05);
    sweep.samples.insert(sweep.samples.end(), piece.samples.begin(), piece.samples.end());
  }
  const std::string source = *dir / "sweep.wav";
  writeWav(source, sweep);
  ASSERT_TRUE(encodeAudio(source, path, {"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0"}));
  const TagsAndLength read = readAsPlaylistDoes(system, path);
  ASSERT_EQ(read.result, FMOD_OK);
  EXPECT_NEAR(static_cast<double>(read.length), static_cast<double>(decodedMs(path)), 50);
  EXPECT_NEAR(static_cast<double>(read.length), 6000, 80);
}

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, no reflection, starting at 0.
uint32_t oggCrc(const std::string& page) {
  uint32_t crc = 0;
  for (const char c : page) {
    crc ^= static_cast<uint32_t>(static_cast<unsigned char>(c)) << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Brings the checksum of the page at `at`, `size` bytes long, up to date.
void sealOggPage(std::string& ogg, size_t at, size_t size) {
  std::memset(ogg.data() + at + 22, 0, 4);
  const uint32_t crc = oggCrc(ogg.substr(at, size));
  std::memcpy(ogg.data() + at + 22, &crc, 4);
}

// Sets the granule position of the first page that carries audio (the first with a positive
// one) and brings its checksum up to date; false when the file holds no such page.
bool setFirstAudioGranule(std::string& ogg, int64_t granule) {
  for (size_t at = 0; at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0;) {
    const auto segments = static_cast<unsigned char>(ogg[at + 26]);
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments && at + 27 + i < ogg.size(); ++i) {
      size += static_cast<unsigned char>(ogg[at + 27 + i]);
    }
    int64_t current = 0;
    std::memcpy(&current, ogg.data() + at + 6, 8);  // little-endian, as this machine
    if (current > 0) {
      std::memcpy(ogg.data() + at + 6, &granule, 8);
      sealOggPage(ogg, at, size);
      return true;
    }
    at += size;
  }
  return false;
}

// Appends a zero byte to the 30-byte identification header, alone on the first page, as some
// encoders wrote it: FFmpeg refuses such a header, the reference library reads past it.
bool padIdentificationHeader(std::string& ogg) {
  constexpr size_t kHeader = 27 + 1;  // one lacing value
  if (ogg.size() < kHeader + 30 || ogg.compare(0, 4, "OggS") != 0 || ogg[26] != 1 ||
      ogg[27] != 30 || ogg.compare(kHeader, 7, "\x01vorbis") != 0) {
    return false;
  }
  ogg[27] = 31;
  ogg.insert(kHeader + 30, 1, '\0');
  sealOggPage(ogg, 0, kHeader + 31);
  return true;
}

// Every frame a decoder gives, interleaved stereo.
std::vector<float> decodeAll(Decoder& decoder) {
  std::vector<float> all;
  std::vector<float> buffer(4096 * kMixChannels);
  for (;;) {
    const size_t got = decoder.read(buffer.data(), 4096);
    const auto floats = static_cast<ptrdiff_t>(got * kMixChannels);
    all.insert(all.end(), buffer.begin(), buffer.begin() + floats);
    if (got < 4096) return all;
  }
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  float largest = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    largest = std::max(largest, std::abs(a[i] - b[i]));
  }
  return largest;
}

// A tone of its own pitch and level on each channel, so that a channel mixed in at the wrong
// place changes the stereo result.
Pcm distinctChannelsPcm(int channels, double seconds) {
  Pcm pcm;
  pcm.channels = channels;
  const auto frames = static_cast<size_t>(seconds * kRate);
  pcm.samples.resize(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double hz = 300.0 + 170.0 * c;
      const double value =
          (0.1 + 0.1 * c) * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate);
      pcm.samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(value * 32767));
    }
  }
  return pcm;
}

// Old encoders wrote a negative granule position on the first audio page: such files open
// with their tags and length and decode to the end.
TEST_F(FormatsTest, VorbisWithANegativeFirstGranulePositionPlaysWhole) {
  const std::string encoded = *dir / "clean.ogg";
  ASSERT_TRUE(encodeAudio(
      tone, encoded,
      {"-c:a", "libvorbis", "-metadata", "artist=" + kArtist, "-metadata", "title=" + kTitle}));
  for (const int64_t granule : {int64_t{-2}, int64_t{-44100}, INT64_MIN + 1}) {
    SCOPED_TRACE(granule);
    std::string bytes = readFile(encoded);
    ASSERT_TRUE(setFirstAudioGranule(bytes, granule));
    const std::string path = *dir / "negative.ogg";
    writeFile(path, bytes);
    const TagsAndLength read = readAsPlaylistDoes(system, path);
    ASSERT_EQ(read.result, FMOD_OK);
    EXPECT_EQ(read.artist, kArtist);
    EXPECT_EQ(read.title, kTitle);
    EXPECT_NEAR(static_cast<double>(read.length), 2500, 80);
    EXPECT_NEAR(static_cast<double>(decodedMs(path)), 2500, 80);
  }
}

// A file FFmpeg refuses goes on to the next decoder row, which plays it with its tags and
// length.
TEST_F(FormatsTest, VorbisThatFfmpegRefusesPlaysThroughTheReferenceLibrary) {
  const std::string clean = *dir / "clean.ogg";
  ASSERT_TRUE(encodeAudio(
      tone, clean,
      {"-c:a", "libvorbis", "-metadata", "artist=" + kArtist, "-metadata", "title=" + kTitle}));
  std::string bytes = readFile(clean);
  ASSERT_TRUE(padIdentificationHeader(bytes));
  const std::string path = *dir / "padded.ogg";
  writeFile(path, bytes);

  const DecoderRow& ffmpeg = decoderTable()[0];
  EXPECT_EQ(std::string(ffmpeg.name), "ffmpeg");
  try {
    ffmpeg.readInfo(path);
    ADD_FAILURE() << "FFmpeg read the padded header";
  } catch (const SoundError& error) {
    EXPECT_EQ(error.code(), FMOD_ERR_FORMAT);
  }
  EXPECT_THROW(ffmpeg.open(path, nullptr), SoundError);

  const TagsAndLength read = readAsPlaylistDoes(system, path);
  ASSERT_EQ(read.result, FMOD_OK);
  EXPECT_EQ(read.artist, kArtist);
  EXPECT_EQ(read.title, kTitle);
  EXPECT_NEAR(static_cast<double>(read.length), 2500, 20);

  // Opened for playing: the same tags and length, and the audio FFmpeg gives for the clean file.
  SoundInfo info;
  const std::unique_ptr<Decoder> fallback = openDecoder(path, &info);
  ASSERT_NE(info.findTag("artist", 0), nullptr);
  EXPECT_EQ(info.findTag("artist", 0)->value, kArtist);
  EXPECT_EQ(info.lengthMs, read.length);
  const std::vector<float> expected = decodeAll(*ffmpeg.open(clean, nullptr));
  const std::vector<float> got = decodeAll(*fallback);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_LT(largestDifference(got, expected), 1e-3f);

  // A seek lands on the same frame.
  const uint64_t second = kMixRate;
  const std::unique_ptr<Decoder> reference = ffmpeg.open(clean, nullptr);
  ASSERT_TRUE(reference->seek(second));
  ASSERT_TRUE(fallback->seek(second));
  EXPECT_FALSE(fallback->finished());
  std::vector<float> afterSeek = decodeAll(*fallback);
  EXPECT_EQ(afterSeek.size(), expected.size() - second * kMixChannels);
  EXPECT_LT(largestDifference(afterSeek, decodeAll(*reference)), 1e-3f);
}

// The reference library orders channels its own way; mixed down they sound as FFmpeg's do.
TEST_F(FormatsTest, VorbisRowMixesEveryChannelCountAsFfmpegDoes) {
  const DecoderRow& ffmpeg = decoderTable()[0];
  const DecoderRow& vorbis = decoderTable()[1];
  EXPECT_EQ(std::string(vorbis.name), "vorbisfile");
  for (const int channels : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(channels);
    const std::string wav = *dir / "channels.wav";
    writeWav(wav, distinctChannelsPcm(channels, 1.5));
    const std::string path = *dir / "channels.ogg";
    ASSERT_TRUE(encodeAudio(wav, path, {"-c:a", "libvorbis"}));
    const std::vector<float> expected = decodeAll(*ffmpeg.open(path, nullptr));
    const std::vector<float> got = decodeAll(*vorbis.open(path, nullptr));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_LT(largestDifference(got, expected), 1e-3f);
  }
}

TEST_F(FormatsTest, TrackerModuleGivesItsTitleAndLength) {
  const std::string path = *dir / "song.mod";
  writeFile(path, trackerModule("Module title"));
  const TagsAndLength read = readAsPlaylistDoes(system, path);
  ASSERT_EQ(read.result, FMOD_OK);
  EXPECT_EQ(read.title, "Module title");
  EXPECT_NEAR(static_cast<double>(read.length), 7680, 20);  // 64 rows of 6 ticks at 125 BPM
  // The module renderer finishes its last block after the song's end.
  EXPECT_NEAR(static_cast<double>(read.length), static_cast<double>(decodedMs(path)), 150);
}

TEST_F(FormatsTest, TagsInOtherEncodingsHugeOrWithControlsComeOutAsUtf8Text) {
  // ID3v1 only, Latin-1 bytes.
  const std::string v1 = *dir / "v1.mp3";
  ASSERT_TRUE(
      encodeAudio(tone, v1, {"-c:a", "libmp3lame", "-id3v2_version", "0", "-write_id3v1", "0"}));
  std::string bytes = readFile(v1);
  std::string tag(128, '\0');
  tag.replace(0, 3, "TAG");
  tag.replace(3, 6, "Caf\xE9 \xC0");  // title
  tag.replace(33, 6, "M\xFCller");    // artist
  writeFile(v1, bytes + tag);
  TagsAndLength read = readAsPlaylistDoes(system, v1);
  EXPECT_EQ(read.title, "Café À");
  EXPECT_EQ(read.artist, "Müller");

  // A 100,000-character title, control characters, and no artist at all.
  const std::string longTitle(100000, 'x');
  const std::string huge = *dir / "huge.flac";
  ASSERT_TRUE(encodeAudio(tone, huge, {"-metadata", "title=" + longTitle}));
  read = readAsPlaylistDoes(system, huge);
  EXPECT_EQ(read.title, longTitle);
  EXPECT_FALSE(read.hasArtist);

  const std::string controls =
      "a\x01"
      "b\tc\x1B[31m";
  const std::string controlled = *dir / "controls.ogg";
  ASSERT_TRUE(encodeAudio(tone, controlled, {"-metadata", "title=" + controls}));
  EXPECT_EQ(readAsPlaylistDoes(system, controlled).title, controls);

  // Invalid UTF-8 in a Vorbis comment is taken as Latin-1.
  const std::string invalid = *dir / "invalid.flac";
  ASSERT_TRUE(encodeAudio(tone, invalid, {"-metadata", "artist=\xFFoo\xE9"}));
  EXPECT_EQ(readAsPlaylistDoes(system, invalid).artist, "ÿooé");

  // Index 1 of a single tag, and unknown names, are not found; Data stays nil.
  FMOD_SOUND* sound = nullptr;
  ASSERT_EQ(FMOD_System_CreateSound(system, huge.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound),
            FMOD_OK);
  FMOD_TAG none{};
  EXPECT_EQ(FMOD_Sound_GetTag(sound, "TITLE", 1, &none), FMOD_ERR_TAGNOTFOUND);
  EXPECT_EQ(FMOD_Sound_GetTag(sound, "ARTIST", 0, &none), FMOD_ERR_TAGNOTFOUND);
  EXPECT_EQ(none.Data, nullptr);
  FMOD_TAG found{};
  EXPECT_EQ(FMOD_Sound_GetTag(sound, "title", 0, &found), FMOD_OK);  // letter case ignored
  ASSERT_NE(found.Data, nullptr);
  EXPECT_EQ(std::strlen(found.Data), longTitle.size());
  FMOD_Sound_Release(sound);
}

TEST_F(FormatsTest, BadFilesAndNamesFailWithAMatchingCode) {
  const std::string mp3 = *dir / "good.mp3";
  ASSERT_TRUE(encodeAudio(tone, mp3, {"-c:a", "libmp3lame"}));
  const std::string good = readFile(mp3);
  const std::string fifo = *dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  writeFile(*dir / "empty.mp3", "");
  writeFile(*dir / "text.mp3", "This is a text file, not audio at all.\n");
  writeFile(*dir / "truncated.wav", readFile(tone).substr(0, 30));
  const std::string ogg = *dir / "whole.ogg";  // cut inside its headers: no decoder row takes it
  ASSERT_TRUE(encodeAudio(tone, ogg, {"-c:a", "libvorbis"}));
  writeFile(*dir / "truncated.ogg", readFile(ogg).substr(0, 200));
  std::string noise(64 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  writeFile(*dir / "noise.bin", noise);
  writeFile(*dir / "list.ffconcat", "ffconcat version 1.0\nfile '" + mp3 + "'\n");
  writeFile(*dir / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + mp3 + "\n");
  const std::string sparse = *dir / "huge.mp3";  // 4 GiB of zeros, without using the disk
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{4} << 30), 0);
    ::close(fd);
  }

  struct Case {
    std::string path;
    FMOD_RESULT expected;
  };
  const std::vector<Case> cases = {
      {*dir / "missing.mp3", FMOD_ERR_FILE_NOTFOUND},
      {"", FMOD_ERR_FILE_NOTFOUND},
      {"http://localhost/a.mp3", FMOD_ERR_FILE_NOTFOUND},
      {"file:" + mp3, FMOD_ERR_FILE_NOTFOUND},
      {mp3 + "/inside", FMOD_ERR_FILE_NOTFOUND},
      {dir->path(), FMOD_ERR_FILE_NOTREGULAR},
      {fifo, FMOD_ERR_FILE_NOTREGULAR},
      {"/dev/zero", FMOD_ERR_FILE_NOTREGULAR},
      {*dir / "empty.mp3", FMOD_ERR_FORMAT},
      {*dir / "text.mp3", FMOD_ERR_FORMAT},
      {*dir / "truncated.wav", FMOD_ERR_FORMAT},
      {*dir / "truncated.ogg", FMOD_ERR_FORMAT},
      {*dir / "list.ffconcat", FMOD_ERR_FORMAT},
      {*dir / "list.m3u8", FMOD_ERR_FORMAT},
      {sparse, FMOD_ERR_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FMOD_SOUND* sound = nullptr;
    EXPECT_EQ(
        FMOD_System_CreateSound(system, c.path.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound),
        c.expected);
    EXPECT_EQ(sound, nullptr);
  }
  // Random bytes fail, whichever code fits what FFmpeg made of them.
  FMOD_SOUND* sound = nullptr;
  const std::string noisePath = *dir / "noise.bin";
  EXPECT_NE(
      FMOD_System_CreateSound(system, noisePath.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound),
      FMOD_OK);

  // Odd names are used byte for byte.
  for (const std::string name :
       {"with space.mp3", "quote'\"s.mp3", "new\nline.mp3", "bad\xFF\xFEutf8.mp3", "-dash.mp3"}) {
    SCOPED_TRACE(name);
    writeFile(*dir / name, good);
    const TagsAndLength read = readAsPlaylistDoes(system, *dir / name);
    EXPECT_EQ(read.result, FMOD_OK);
    EXPECT_GT(read.length, 2000u);
  }
}

TEST_F(FormatsTest, AnUnreadableFileIsAnAccessError) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root reads every file";
  }
  const std::string path = *dir / "locked.wav";
  writeWav(path, sinePcm(0.1, 440, 0.5));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  FMOD_SOUND* sound = nullptr;
  EXPECT_EQ(FMOD_System_CreateSound(system, path.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound),
            FMOD_ERR_FILE_ACCESS);
}

}  // namespace
