// SoundFiles.cpp: helpers of the playback tests with the real sound library.
#include "SoundFiles.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "playback/Player.h"
#include "playback/PlayerTesting.h"
#include "playlist/Playlist.h"

RealSoundFixture::~RealSoundFixture() {
  if (HasFailure()) {  // the boxes tell what went wrong
    for (const auto& box : Host.MessageCalls()) {
      std::string text;
      for (const std::string& line : box.Lines) text += " | " + line;
      std::printf("box:%s\n", text.c_str());
    }
  }
  ExitFAR();
  PlayerTestRunMonitor(true);
  unsetenv("LIROVANTO_AUDIO");
  unsetenv("LIROVANTO_AUDIO_SPEED");
  // The library stays loaded for the program's life, so leak reports can name its code.
}

RealSoundFixture::RealSoundFixture() : PluginFixture(false) {
  // The plugin's code is part of this program, whose folder does not hold the library; loaded
  // here first, the plugin's load by file name finds it.
  Library_ = dlopen(LIROVANTO_SOUND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
}

void RealSoundFixture::StartPlugin(const std::string& Output, const std::string& Speed,
                                   bool RunMonitor) {
  EXPECT_NE(Library_, nullptr) << LIROVANTO_SOUND_LIBRARY;
  setenv("LIROVANTO_AUDIO", Output.c_str(), 1);
  setenv("LIROVANTO_AUDIO_SPEED", Speed.c_str(), 1);
  PlayerTestUseApi(nullptr);
  PlayerTestRunMonitor(RunMonitor);
  SetStartupInfo(&Host.Info());
}

void RealSoundFixture::SetFiles(const std::vector<std::string>& Names, std::int32_t Index) {
  std::lock_guard lock(PlayerLock);
  Playlist.clear();
  for (const std::string& name : Names) Playlist.push_back({Scratch.path() + "/", name, name, 0});
  PlaylistIndex = Index;
}

std::int32_t RealSoundFixture::Index() {
  std::lock_guard lock(PlayerLock);
  return PlaylistIndex;
}

bool RealSoundFixture::IsPlaying() {
  std::lock_guard lock(PlayerLock);
  return Playing;
}
