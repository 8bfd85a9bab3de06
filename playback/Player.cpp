// Player.cpp: the playing state and the playback engine's operations.
#include "playback/Player.h"

#include "trace/Trace.h"

std::mutex PlayerLock;

FMOD_SYSTEM* FmodSystem = nullptr;
FMOD_SOUND* FmodSound = nullptr;
FMOD_CHANNEL* FmodChannel = nullptr;
bool Playing = false;
std::string PlayingTitle;
TFarDialogItemData PlayingTitleData{};
TPlayerThread* PlayerThread = nullptr;

std::int32_t PlayerError(FMOD_RESULT FmodResult, const std::string& /*Place*/) {
  return FmodResult;
}

void PlayerInit() {
  TraceLog("", trFunctionEnter, "PlayerInit", 128);
  TraceLog("", trFunctionLeave, "PlayerInit", 128);
}

void PlayerDone() {
  TraceLog("", trFunctionEnter, "PlayerDone", 128);
  TraceLog("", trFunctionLeave, "PlayerDone", 128);
}

void PlayerStop() {}
void PlayerPlay(bool /*DoPlay*/) {}
void PlayerPauseUnpause() {}
void PlayerPlayRewnd() {}
void PlayerPlayFForw() {}
void PlayerSetPos(long double /*PercentPosition*/) {}
void PlayerPlayPrev() {}
void PlayerPlayNext() {}
std::int32_t PlayerGetVolume() { return 0; }
void PlayerSetVolumeMore() {}
void PlayerSetVolumeLess() {}
std::int32_t PlayerGetMaxVolume() { return 100; }
