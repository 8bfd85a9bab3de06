// FakeSound.h: a scripted stand-in for the sound library, installed with PlayerTestUseApi.
//
// It records every call with its arguments ("Channel_SetPosition 15000") and answers from a
// script: results per call, sound length, channel position, volume, playing and pause flags.
// Sound n and its channel n are small fake handles; releasing the sound makes both stale, and
// calls on stale or nil handles fail with FMOD_ERR_INVALID_HANDLE and touch nothing.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fmod.h"

struct TFakeSoundScript {
  FMOD_RESULT Create = FMOD_OK, Init = FMOD_OK, Close = FMOD_OK, Release = FMOD_OK;
  FMOD_RESULT CreateSound = FMOD_OK, PlaySound = FMOD_OK, GetLength = FMOD_OK;
  FMOD_RESULT GetPaused = FMOD_OK, SetPaused = FMOD_OK;
  std::uint32_t Length = 0;    // of every sound
  std::uint32_t Position = 0;  // of every live channel
  bool IsPlaying = true;       // of every live channel
  // Files (full names) whose CreateSound fails with FMOD_ERR_FORMAT.
  std::set<std::string> Unopenable;
};

class FakeSound {
 public:
  FakeSound();  // resets the script and the record
  ~FakeSound();

  static const FMOD_API& Api();

  static void Script(const TFakeSoundScript& Script);
  static void SetPosition(std::uint32_t Position);
  static void SetPlaying(bool IsPlaying);
  static void SetLengthResult(FMOD_RESULT Result);
  static void SetVolume(FMOD_CHANNEL* Channel, float Volume);
  static float Volume(FMOD_CHANNEL* Channel);
  static bool Paused(FMOD_CHANNEL* Channel);
  static bool Live(FMOD_SOUND* Sound);
  static std::vector<std::string> Calls();  // every call except System_Update
  static int Updates();                     // System_Update calls
  static std::int32_t Loudness();           // the last loudness mode set, -1 before any
  static float LoudnessPreamp();            // the last pre-amplification set, 0 before any
  static void ClearCalls();
};
