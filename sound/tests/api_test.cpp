// api_test.cpp: the handle and argument rules of the 18 calls: nil, stale and foreign handles,
// untouched out-values, modes, version, volume, channel limits, set-up without an output, and
// calls from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <thread>

#include "fixtures.h"

using namespace lirovanto::sound::testing;

namespace {

// Drives the C sound calls through raw handles and checks both the result code and that a refused
// call leaves its out-values as they were. Before each test the fixture writes a one-second 440 Hz
// tone into a scratch folder, which is why lengths of 1000 ms turn up below. Most tests go through
// AudioSystem, which creates and initialises a system and closes and releases it at the end of its
// scope; the tests for stale handles rely on that scope. Out-values are preset to something the
// call would not normally write, so an unwanted write shows.
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wav = dir / "tone.wav";
    writeWav(wav, sinePcm(1.0, 440, 0.5));
  }
  ScratchFolder dir{"sound"};
  std::string wav;
};

// Every call that takes a handle, run with the given (bad) handles; out-values must stay as
// preset and the result must be INVALID_HANDLE.
void expectAllCallsRefuse(FMOD_SYSTEM* system, FMOD_SOUND* sound, FMOD_CHANNEL* channel) {
  // The presets differ from what a call would plausibly store: 7 is neither 0 nor 1, so even a
  // well-formed boolean written on failure is caught.
  const uint32_t u32Preset = 12345;
  const float floatPreset = 0.25f;
  const FMOD_BOOL boolPreset = 7;
  uint32_t u = u32Preset;
  float f = floatPreset;
  FMOD_BOOL b = boolPreset;
  FMOD_TAG tag{};
  FMOD_SOUND* newSound = nullptr;
  // A made-up non-null pointer that is only compared, never followed. Starting from null would
  // hide a refused PlaySound that clears its out-value.
  auto* previousChannel = reinterpret_cast<FMOD_CHANNEL*>(uintptr_t{0xC0FFEE});
  FMOD_CHANNEL* newChannel = previousChannel;

  EXPECT_EQ(FMOD_System_Init(system, 32, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_System_Update(system), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_System_GetVersion(system, &u), FMOD_ERR_INVALID_HANDLE);
  // "/x" need not exist: the expected result is the handle error, so the handle has to be judged
  // before the file is looked for.
  EXPECT_EQ(FMOD_System_CreateSound(system, "/x", FMOD_SOFTWARE, nullptr, &newSound),
            FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sound, 0, &newChannel),
            FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Sound_GetLength(sound, &u, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Sound_GetTag(sound, "TITLE", 0, &tag), FMOD_ERR_INVALID_HANDLE);
  // The remaining arguments are valid (a volume of 0.5, a position of 10 ms), which leaves the
  // handle as the only ground for refusal.
  EXPECT_EQ(FMOD_Channel_GetPaused(channel, &b), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_SetPaused(channel, 1), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_GetVolume(channel, &f), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_SetVolume(channel, 0.5f), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_GetPosition(channel, &u, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_SetPosition(channel, 10, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &b), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_System_Close(system), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_System_Release(system), FMOD_ERR_INVALID_HANDLE);

  // Checked once after all the calls, because u, f and b are shared by several of them; a write by
  // any one would still be visible here.
  EXPECT_EQ(u, u32Preset);
  EXPECT_EQ(f, floatPreset);
  EXPECT_EQ(b, boolPreset);
  EXPECT_EQ(tag.Data, nullptr);
  EXPECT_EQ(newSound, nullptr);
  EXPECT_EQ(newChannel, previousChannel);
}

TEST_F(ApiTest, NilHandlesFailAndTouchNothing) { expectAllCallsRefuse(nullptr, nullptr, nullptr); }

TEST_F(ApiTest, StaleAndForeignHandlesFailAndTouchNothing) {
  FMOD_SOUND* staleSound = nullptr;
  FMOD_CHANNEL* staleChannel = nullptr;
  FMOD_SYSTEM* staleSystem = nullptr;
  {
    // The inner scope ends the system's life: its destructor closes and releases it, so all three
    // handles saved here are dead once the block is left.
    AudioSystem audio("null");
    ASSERT_EQ(audio.initResult(), FMOD_OK);
    staleSound = audio.open(wav);
    ASSERT_NE(staleSound, nullptr);
    staleChannel = audio.play(staleSound, true);
    ASSERT_NE(staleChannel, nullptr);
    // Releasing the sound also ends the paused channel playing it, so the channel handle goes
    // stale without a call of its own.
    ASSERT_EQ(FMOD_Sound_Release(staleSound), FMOD_OK);
    staleSystem = audio.get();
  }
  expectAllCallsRefuse(staleSystem, staleSound, staleChannel);

  // A handle of one kind used as another, and made-up values.
  AudioSystem audio("null");
  FMOD_SOUND* sound = audio.open(wav);
  FMOD_CHANNEL* channel = audio.play(sound, true);
  ASSERT_NE(channel, nullptr);
  // All three handles are live but shifted by one kind: a sound as system, a channel as sound, a
  // system as channel. Being a known handle is not enough; its kind must match the call.
  expectAllCallsRefuse(reinterpret_cast<FMOD_SYSTEM*>(sound),
                       reinterpret_cast<FMOD_SOUND*>(channel),
                       reinterpret_cast<FMOD_CHANNEL*>(audio.get()));
  // The values 1 and all ones point at nothing usable, while &audio is readable memory that is no
  // handle. Code that followed the pointer to check it could crash on the first two.
  expectAllCallsRefuse(reinterpret_cast<FMOD_SYSTEM*>(uintptr_t{1}),
                       reinterpret_cast<FMOD_SOUND*>(~uintptr_t{0}),
                       reinterpret_cast<FMOD_CHANNEL*>(&audio));

  // A new object in a reused slot does not answer to the old handle.
  FMOD_SOUND* second = audio.open(wav);
  ASSERT_NE(second, nullptr);
  // The old sound belonged to a system that is already gone, so its handle value must not come
  // back even in another system.
  EXPECT_NE(second, staleSound);
  uint32_t length = 0;
  EXPECT_EQ(FMOD_Sound_GetLength(staleSound, &length, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(ApiTest, ReleasingASoundEndsItsChannelAndLeavesNewOnesAlone) {
  // At speed 1 the one-second tone is still sounding when isPlaying asks just below.
  AudioSystem audio("null", "1");
  FMOD_SOUND* first = audio.open(wav);
  FMOD_CHANNEL* old = audio.play(first);
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(isPlaying(old));
  ASSERT_EQ(FMOD_Sound_Release(first), FMOD_OK);
  FMOD_BOOL playing = 5;
  EXPECT_EQ(FMOD_Channel_IsPlaying(old, &playing), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(playing, 5);

  FMOD_SOUND* next = audio.open(wav);
  FMOD_CHANNEL* fresh = audio.play(next);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  // Both commands would leave a mark if the old handle reached the new channel: volume 0 and
  // paused. The checks that follow look for exactly those marks on the fresh one.
  EXPECT_EQ(FMOD_Channel_SetVolume(old, 0.0f), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(FMOD_Channel_SetPaused(old, 1), FMOD_ERR_INVALID_HANDLE);
  // Preset to the opposite of the expected answer, as is the volume below, so a call that returns
  // OK without writing fails the test.
  FMOD_BOOL paused = 1;
  EXPECT_EQ(FMOD_Channel_GetPaused(fresh, &paused), FMOD_OK);
  EXPECT_EQ(paused, 0);
  EXPECT_TRUE(isPlaying(fresh));
  float volume = 0;
  EXPECT_EQ(FMOD_Channel_GetVolume(fresh, &volume), FMOD_OK);
  EXPECT_EQ(volume, 1.0f);
}

TEST_F(ApiTest, ModesUnitsAndArgumentsOutsideTheContractAreRefused) {
  AudioSystem audio("null");
  FMOD_SOUND* sound = nullptr;
  // Flags are not ignored when they come along with a known mode: FMOD_TAGS_AND_LENGTH alone opens
  // a sound further down, but with one more bit set it must be refused.
  for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_LOOP_OFF, FMOD_CREATESTREAM, FMOD_OPENONLY,
                         FMOD_SOFTWARE | FMOD_LOOP_OFF, FMOD_TAGS_AND_LENGTH | 0x100000u}) {
    EXPECT_EQ(FMOD_System_CreateSound(audio.get(), wav.c_str(), mode, nullptr, &sound),
              FMOD_ERR_INVALID_PARAM)
        << "mode " << mode;
    EXPECT_EQ(sound, nullptr);
  }
  EXPECT_EQ(FMOD_System_CreateSound(audio.get(), nullptr, FMOD_SOFTWARE, nullptr, &sound),
            FMOD_ERR_INVALID_PARAM);

  sound = audio.open(wav);
  ASSERT_NE(sound, nullptr);
  uint32_t length = 9;
  EXPECT_EQ(FMOD_Sound_GetLength(sound, &length, 2), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(length, 9u);
  FMOD_CHANNEL* channel = nullptr;
  // Asking for channel 3 by number is refused; the calls that succeed here pass FMOD_CHANNEL_FREE.
  EXPECT_EQ(FMOD_System_PlaySound(audio.get(), 3, sound, 0, &channel), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(channel, nullptr);
  channel = audio.play(sound, true);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(FMOD_Channel_GetPosition(channel, &length, 4), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(FMOD_Channel_SetPosition(channel, 100, 4), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(FMOD_Channel_GetPosition(channel, nullptr, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_PARAM);

  // A sound opened for its tags cannot be played.
  FMOD_SOUND* tagsOnly = audio.open(wav, FMOD_TAGS_AND_LENGTH);
  ASSERT_NE(tagsOnly, nullptr);
  // Starts as a live channel, so either a null or a new handle written by the refused call would
  // show. The error code itself is left open: the check is only that it is not FMOD_OK.
  FMOD_CHANNEL* unchanged = channel;
  EXPECT_NE(FMOD_System_PlaySound(audio.get(), FMOD_CHANNEL_FREE, tagsOnly, 0, &unchanged),
            FMOD_OK);
  EXPECT_EQ(unchanged, channel);
  // AudioSystem has already called Init, so this is a second one on the same system.
  EXPECT_EQ(FMOD_System_Init(audio.get(), 32, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INITIALIZED);
}

TEST_F(ApiTest, VersionIsOursAndNeedsALiveSystem) {
  FMOD_SYSTEM* system = nullptr;
  ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
  uint32_t version = 0;
  ASSERT_EQ(FMOD_System_GetVersion(system, &version), FMOD_OK);  // before Init, too
  EXPECT_EQ(version, 0x00010000u);
  char text[32];
  // The upper 16 bits are the major number and the two low bytes are printed as hex: 0x00010000
  // gives 1, 00 and 00.
  std::snprintf(text, sizeof text, "%d.%02X.%02X", static_cast<int>(version >> 16),
                (version >> 8) & 0xFF, version & 0xFF);
  EXPECT_STREQ(text, "1.00.00");
  EXPECT_EQ(FMOD_System_Close(system), FMOD_OK);  // never initialised: closes fine
  EXPECT_EQ(FMOD_System_Release(system), FMOD_OK);
  version = 0;
  EXPECT_EQ(FMOD_System_GetVersion(system, &version), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(version, 0u);
}

TEST_F(ApiTest, OutputStateIsKnownBetweenInitAndClose) {
  FMOD_SYSTEM* bare = nullptr;
  ASSERT_EQ(FMOD_System_Create(&bare), FMOD_OK);
  FMOD_BOOL open = 7;
  // A system that exists but was never initialised gets a different error from a nil handle, and
  // neither call may touch the 7.
  EXPECT_EQ(FMOD_System_GetOutputOpen(bare, &open), FMOD_ERR_UNINITIALIZED);
  EXPECT_EQ(FMOD_System_GetOutputOpen(nullptr, &open), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(open, 7);
  FMOD_System_Release(bare);
  AudioSystem audio("null");
  EXPECT_EQ(FMOD_System_GetOutputOpen(audio.get(), nullptr), FMOD_ERR_INVALID_PARAM);
  ASSERT_EQ(FMOD_System_GetOutputOpen(audio.get(), &open), FMOD_OK);
  EXPECT_EQ(open, 1);
  // Copied before close(), which clears the wrapper's own pointer; asking afterwards would test a
  // nil handle instead of a stale one.
  FMOD_SYSTEM* released = audio.get();
  audio.close();
  EXPECT_EQ(FMOD_System_GetOutputOpen(released, &open), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(ApiTest, WithoutAnOutputTagsStillWorkAndPlayingIsRefused) {
  // Points the PulseAudio client at a socket path that should not exist, so the outcome does not
  // depend on a sound server running on the machine.
  setenv("PULSE_SERVER", "unix:/nonexistent/lirovanto-test", 1);
  // Three ways to have no output: a server that cannot be reached, a name that is not known, and a
  // WAV path whose folder is missing, where opening the file fails.
  for (const char* output : {"pulse", "bogus", "wav:/nonexistent/folder/out.wav"}) {
    AudioSystem audio(output);
    EXPECT_EQ(audio.initResult(), FMOD_ERR_OUTPUT_INIT) << output;
    uint32_t version = 0;
    EXPECT_EQ(FMOD_System_GetVersion(audio.get(), &version), FMOD_OK);
    FMOD_SOUND* tags = audio.open(wav, FMOD_TAGS_AND_LENGTH);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(lengthOf(tags), 1000u);
    FMOD_SOUND* sound = nullptr;
    // Opening for playback is already refused at CreateSound, before any channel is asked for,
    // while the same file opened just above for its tags.
    EXPECT_EQ(FMOD_System_CreateSound(audio.get(), wav.c_str(), FMOD_SOFTWARE, nullptr, &sound),
              FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(FMOD_System_Close(audio.get()), FMOD_OK);
  }
  unsetenv("PULSE_SERVER");
}

TEST_F(ApiTest, VolumeIsClampedNanRefusedAndEveryChannelStartsAtOne) {
  AudioSystem audio("null");
  FMOD_SOUND* sound = audio.open(wav);
  FMOD_CHANNEL* channel = audio.play(sound, true);
  ASSERT_NE(channel, nullptr);
  struct Case {
    float set;
    float expected;
  };
  // Values inside 0 to 1 come back exactly, 1.01 and -0.01 go to the nearer end, and the
  // infinities are clamped like any other number. Only NaN, tried after the loop, is an error.
  for (const Case c : {Case{0.5f, 0.5f}, Case{1.01f, 1.0f}, Case{-0.01f, 0.0f}, Case{0.37f, 0.37f},
                       Case{std::numeric_limits<float>::infinity(), 1.0f},
                       Case{-std::numeric_limits<float>::infinity(), 0.0f}}) {
    ASSERT_EQ(FMOD_Channel_SetVolume(channel, c.set), FMOD_OK);
    float volume = -1;
    ASSERT_EQ(FMOD_Channel_GetVolume(channel, &volume), FMOD_OK);
    EXPECT_EQ(volume, c.expected) << "set " << c.set;
  }
  EXPECT_EQ(FMOD_Channel_SetVolume(channel, std::nanf("")), FMOD_ERR_INVALID_FLOAT);
  float volume = -1;
  // The last case left the volume at 0, so reading 0 here shows that the refused NaN changed
  // nothing.
  FMOD_Channel_GetVolume(channel, &volume);
  EXPECT_EQ(volume, 0.0f);

  // The first channel of this sound still stands at 0; a new one must not inherit that.
  FMOD_CHANNEL* next = audio.play(sound, true);
  ASSERT_NE(next, nullptr);
  FMOD_Channel_GetVolume(next, &volume);
  EXPECT_EQ(volume, 1.0f);
}

TEST_F(ApiTest, ThirtyTwoChannelsPlayAndAThirtyThirdIsRefusedUntilOneEnds) {
  AudioSystem audio("null");
  FMOD_SOUND* sound = audio.open(wav);
  std::set<FMOD_CHANNEL*> channels;
  for (int i = 0; i < 32; ++i) {
    // Started paused, so that none runs to its end and frees a place while the rest are being
    // started. 32 is the channel count AudioSystem passes to Init.
    FMOD_CHANNEL* channel = audio.play(sound, true);
    ASSERT_NE(channel, nullptr) << i;
    channels.insert(channel);
  }
  EXPECT_EQ(channels.size(), 32u);
  FMOD_CHANNEL* refused = *channels.begin();
  EXPECT_EQ(FMOD_System_PlaySound(audio.get(), FMOD_CHANNEL_FREE, sound, 0, &refused),
            FMOD_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(refused, *channels.begin());

  // An ended channel stays valid, but gives its place to a new one when all are taken.
  FMOD_CHANNEL* ending = *channels.rbegin();
  // Seeking to the full length of 1000 ms ends the channel even though it is paused. Its handle
  // still answers, with position 1000, until its place is needed.
  ASSERT_EQ(FMOD_Channel_SetPosition(ending, 1000, FMOD_TIMEUNIT_MS), FMOD_OK);
  EXPECT_FALSE(isPlaying(ending));
  EXPECT_EQ(positionOf(ending), 1000u);
  FMOD_CHANNEL* newest = audio.play(sound, true);
  ASSERT_NE(newest, nullptr);
  FMOD_BOOL playing = 3;
  // The ended channel was the one that could give way, so its handle is now invalid; the preset of
  // 3 is not checked.
  EXPECT_EQ(FMOD_Channel_IsPlaying(ending, &playing), FMOD_ERR_INVALID_HANDLE);
  EXPECT_TRUE(isPlaying(newest));
}

TEST_F(ApiTest, ManyThreadsCallAtOnceWhileTracksComeAndGo) {
  AudioSystem audio("null", "4");
  std::atomic<FMOD_CHANNEL*> current{nullptr};
  std::atomic<FMOD_SOUND*> currentSound{nullptr};
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    // Results are ignored on purpose of the setup: a handle may be nil at first or go stale
    // between load() and the call, and both must merely be refused without a crash or a hang.
    readers.emplace_back([&] {
      while (!stop) {
        FMOD_CHANNEL* channel = current.load();
        uint32_t value = 0;
        float volume = 0;
        FMOD_BOOL flag = 0;
        FMOD_Channel_GetPosition(channel, &value, FMOD_TIMEUNIT_MS);
        FMOD_Channel_IsPlaying(channel, &flag);
        FMOD_Channel_GetPaused(channel, &flag);
        FMOD_Channel_GetVolume(channel, &volume);
        FMOD_Channel_SetVolume(channel, volume + 0.01f);
        FMOD_Sound_GetLength(currentSound.load(), &value, FMOD_TIMEUNIT_MS);
        FMOD_System_Update(audio.get());
      }
    });
  }
  for (int round = 0; round < 60; ++round) {
    FMOD_SOUND* sound = audio.open(wav);
    ASSERT_NE(sound, nullptr);
    currentSound = sound;
    current = audio.play(sound);
    // The positions run from 0 to below 1200 ms, so some seeks pass the end of the one-second
    // tone: round 28 gives 1036, round 33 wraps to 21. Odd rounds are then paused.
    FMOD_Channel_SetPosition(current, static_cast<uint32_t>(round * 37 % 1200), FMOD_TIMEUNIT_MS);
    FMOD_Channel_SetPaused(current, round % 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Released while current and currentSound still hold the handles, so the readers go on using
    // them until the next round replaces them.
    FMOD_Sound_Release(sound);
  }
  stop = true;
  // The readers use audio by reference, so they have to be joined before the system is closed.
  for (auto& reader : readers) reader.join();
  audio.close();
}

TEST(LibraryTest, ExportsExactlyTheEighteenCallsAndOurExtensions) {
  const std::string listing = std::string(SOUND_TEST_DIR) + "/symbols.txt";
  // Run through a shell for the pipe and the redirection. For a defined symbol nm prints address,
  // type and name, hence the third column.
  ASSERT_TRUE(runProgram({"sh", "-c",
                          std::string("nm -D --defined-only ") + SOUND_LIBRARY_PATH +
                              " | awk '{print $3}' | sort > " + listing}));
  std::set<std::string> exported;
  std::string content = readFile(listing);
  std::remove(listing.c_str());
  size_t at = 0;
  while (at < content.size()) {
    const size_t end = content.find('\n', at);
    const std::string name = content.substr(at, end - at);
    if (!name.empty()) exported.insert(name);
    // A last line without a newline makes find return npos; substr then takes the rest, and at
    // moves to the end to stop the loop.
    at = end == std::string::npos ? content.size() : end + 1;
  }
// Turns each entry of the call list into its name as a string followed by a comma, which fills the
// initialiser below.
#define EXPECTED_NAME(name, params) #name,
  const std::set<std::string> expected = {FMOD_API_ALL_CALLS(EXPECTED_NAME)};
#undef EXPECTED_NAME
  // Compared as whole sets, so a missing call and an extra exported symbol both fail.
  EXPECT_EQ(exported, expected);
}

}  // namespace
