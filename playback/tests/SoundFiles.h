// SoundFiles.h: what the playback tests with the real sound library share: the common test
// helpers, and the plugin started inside the fake host on a chosen output of the real sound
// library, with a scratch folder for its audio files.
#pragma once

#include <string>
#include <vector>

#include "PluginFixture.h"
#include "testsupport/AudioFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/Wait.h"

using lirovanto::testsupport::eventually;
using lirovanto::testsupport::haveProgram;
using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::ScratchFolder;

// The plugin in the fake host with the real sound library on Output ("null", "wav:...",
// "pulse") at Speed ("1" real time, a factor, or "max").
class RealSoundFixture : public PluginFixture {
 protected:
  RealSoundFixture();
  ~RealSoundFixture() override;
  void StartPlugin(const std::string& Output, const std::string& Speed, bool RunMonitor = true);
  // Replaces the playlist by these files of the scratch folder, titled by their names.
  void SetFiles(const std::vector<std::string>& Names, std::int32_t Index = 0);
  static std::int32_t Index();
  static bool IsPlaying();

  ScratchFolder Scratch{"playback"};

 private:
  void* Library_ = nullptr;
};
