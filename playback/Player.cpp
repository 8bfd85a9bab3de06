// Player.cpp: the playing state and the start and end of the playback engine.
#include "playback/Player.h"

#include "trace/Trace.h"

std::mutex PlayerLock;

FMOD_SYSTEM* FmodSystem = nullptr;
FMOD_SOUND* FmodSound = nullptr;
FMOD_CHANNEL* FmodChannel = nullptr;
bool Playing = false;
std::string PlayingTitle;
TPlayerThread* PlayerThread = nullptr;

void PlayerInit() {
  TraceLog("", trFunctionEnter, "PlayerInit", 128);
  TraceLog("", trFunctionLeave, "PlayerInit", 128);
}

void PlayerDone() {
  TraceLog("", trFunctionEnter, "PlayerDone", 128);
  TraceLog("", trFunctionLeave, "PlayerDone", 128);
}
