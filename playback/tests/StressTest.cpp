// StressTest.cpp: the user presses next, previous, stop, play and pause and deletes and adds
// entries while tracks of 50 ms end one after another and a reader polls like the player
// window does. Run under ThreadSanitizer it shows races and lock-order faults; here it must
// end without a hang or a crash, with the state consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "SoundFiles.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "plugin/core/FmodLibrary.h"

namespace {

using namespace std::chrono_literals;

class StressTest : public RealSoundFixture {};

// Removes entry Victim as the panel's delete does: the current index moves down when an entry
// before it goes.
void DeleteEntry(std::size_t Victim) {
  std::lock_guard lock(PlayerLock);
  if (Victim >= Playlist.size()) return;
  Playlist.erase(Playlist.begin() + static_cast<std::ptrdiff_t>(Victim));
  if (static_cast<std::int32_t>(Victim) < PlaylistIndex) --PlaylistIndex;
}

TEST_F(StressTest, ControlsRaceTheEndsOfShortTracks) {
  if (!haveProgram("sox")) GTEST_SKIP() << "sox missing";
  const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
  for (const std::string& name : names) {
    ASSERT_TRUE(makeTone(Scratch.path() + "/" + name, {0.05, "440"}));
  }
  StartPlugin("null", "1");
  SetFiles(names);
  PlayerPlay(true);

  std::atomic<bool> done{false};
  std::thread reader([&] {  // what the player window's refresh does
    while (!done.load()) {
      FMOD_SOUND* sound = nullptr;
      FMOD_CHANNEL* channel = nullptr;
      {
        std::lock_guard lock(PlayerLock);
        sound = FmodSound;
        channel = FmodChannel;
      }
      std::uint32_t value = 0;
      Fmod().FMOD_Sound_GetLength(sound, &value, FMOD_TIMEUNIT_MS);
      Fmod().FMOD_Channel_GetPosition(channel, &value, FMOD_TIMEUNIT_MS);
      (void)PlayerGetVolume();
      std::this_thread::sleep_for(1ms);
    }
  });

  std::mt19937 random(20261215);
  const auto end = std::chrono::steady_clock::now() + 20s;
  int operations = 0;
  while (std::chrono::steady_clock::now() < end) {
    switch (random() % 10) {
      case 0: PlayerPlayNext(); break;
      case 1: PlayerPlayPrev(); break;
      case 2: PlayerStop(); break;
      case 3: PlayerPlay(true); break;
      case 4: PlayerPauseUnpause(); break;
      case 5: DeleteEntry(random() % names.size()); break;
      case 6: {
        std::lock_guard lock(PlayerLock);
        if (Playlist.size() < 8) {
          const std::string& name = names[random() % names.size()];
          Playlist.push_back({Scratch.path() + "/", name, name, 50});
        }
        break;
      }
      case 7: PlayerSetPos(static_cast<long double>(random() % 101)); break;
      case 8: random() % 2 ? PlayerSetVolumeMore() : PlayerSetVolumeLess(); break;
      default: PlayerPlay(false); break;
    }
    ++operations;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
  }
  done.store(true);
  reader.join();

  // Let the list play on by itself for a moment: it must still move.
  SetFiles(names);
  PlayerPlay(true);
  EXPECT_TRUE(eventually([] { return Index() >= 2; }));
  std::printf("%d operations\n", operations);
  std::lock_guard lock(PlayerLock);
  EXPECT_GE(PlaylistIndex, 0);
}

}  // namespace
