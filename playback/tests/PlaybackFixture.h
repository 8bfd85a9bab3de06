// PlaybackFixture.h: the plugin in the fake host with the scripted sound library, the
// monitor thread left to the test, and a playlist of tracks to fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FakeSound.h"
#include "PluginFixture.h"
#include "playback/PlaybackMessages.h"
#include "playback/Player.h"
#include "playback/PlayerTesting.h"
#include "playlist/Playlist.h"

class PlaybackFixture : public PluginFixture {
 protected:
  explicit PlaybackFixture(bool RunMonitor = false, const TFakeSoundScript& Script = {})
      : PluginFixture(false) {
    Host.SetMessages(Messages());
    FakeSound::Script(Script);
    PlayerTestUseApi(&FakeSound::Api());
    PlayerTestRunMonitor(RunMonitor);
    SetStartupInfo(&Host.Info());
    Host.ClearCalls();
    FakeSound::ClearCalls();
    ForgetTrace();
  }
  ~PlaybackFixture() override {
    ExitFAR();
    PlayerTestUseApi(nullptr);
    PlayerTestRunMonitor(true);
  }

  // The fixture's texts with the engine's own: modes, states and notes.
  static std::vector<std::string> Messages() {
    std::vector<std::string> texts = PluginFixtureMessages();
    texts.resize(static_cast<std::size_t>(MsgModeRepeatAll));
    for (const char* text : {"repeat all", "repeat one", "play once", "shuffle", "paused",
                             "stopped", "Passed over %1", "Nothing plays"}) {
      texts.emplace_back(text);
    }
    texts.resize(static_cast<std::size_t>(MsgBadSetting));
    texts.emplace_back("%1 = %2, %3 used");
    return texts;
  }

  // Playlist of Count entries "/music/tN.mp3" titled "Track N", N from 1.
  static void SetPlaylist(int Count, std::int32_t Index = -1) {
    std::lock_guard lock(PlayerLock);
    Playlist.clear();
    for (int i = 1; i <= Count; ++i) {
      const std::string n = std::to_string(i);
      Playlist.push_back({"/music/", "t" + n + ".mp3", "Track " + n, 1000});
    }
    PlaylistIndex = Index;
  }
  static std::int32_t Index() {
    std::lock_guard lock(PlayerLock);
    return PlaylistIndex;
  }
  static bool IsPlaying() {
    std::lock_guard lock(PlayerLock);
    return Playing;
  }
  static std::string Title() {
    std::lock_guard lock(PlayerLock);
    return PlayingTitle;
  }
  static FMOD_SOUND* Sound() {
    std::lock_guard lock(PlayerLock);
    return FmodSound;
  }
  static FMOD_CHANNEL* Channel() {
    std::lock_guard lock(PlayerLock);
    return FmodChannel;
  }
  // Starts entry Index and forgets the calls that took.
  void Start(std::int32_t Entry) {
    {
      std::lock_guard lock(PlayerLock);
      PlaylistIndex = Entry;
    }
    PlayerPlay(true);
    FakeSound::ClearCalls();
    Host.ClearCalls();
    ForgetTrace();
  }
  using Calls = std::vector<std::string>;

  FakeSound Sound_;
};
