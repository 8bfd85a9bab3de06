// PlayerSettings.h: what the player keeps in the registry beside the playlist, as named values
// under the plugin's key: the volume, the resume point (the track that was playing and its
// position), and two settings the user sets with the registry tool: whether the player starts
// playing by itself, and how tracks are levelled by their loudness tags.
//
// Every function here uses the registry: never call one while holding PlayerLock. None throws;
// a value that is missing or cannot be read gives the default.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::int32_t DefaultVolume = 100;

// The loudness setting: as recorded, by track gain, by album gain, or album gain while the
// playlist plays an album in order and track gain otherwise.
enum class TLoudnessSetting : std::uint32_t { Off = 0, Track = 1, Album = 2, Automatic = 3 };

struct TResumePoint {
  std::string File;         // the track's path and name
  std::int32_t Index = -1;  // its place in the playlist when it was saved
  std::uint32_t PositionMs = 0;
};

// "Volume", 0 to 100.
std::int32_t LoadVolumeSetting();
void SaveVolumeSetting(std::int32_t Volume);

// "ResumeFile", "ResumeIndex", "ResumePosition". False when none is stored.
bool LoadResumePoint(TResumePoint& Point);
void SaveResumePoint(const TResumePoint& Point);

// "AutoPlay": 1 starts the resumed track at start-up (default 0).
bool AutoPlaySetting();
// "Loudness": 0 to 3 as TLoudnessSetting (default Automatic).
TLoudnessSetting LoudnessSetting();
