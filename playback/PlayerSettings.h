// PlayerSettings.h: what the player keeps in the registry beside the playlist, as named values
// under the plugin's key: the volume, the resume point (the track that was playing and its
// position), and the options of the configuration dialog: whether the player starts playing by
// itself and goes back to where it ended, how tracks are levelled by their loudness tags, and
// how far one press of a volume key moves the volume.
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

inline constexpr std::int32_t DefaultVolumeStep = 5;
inline constexpr std::int32_t MinVolumeStep = 1, MaxVolumeStep = 25;

// The options the configuration dialog shows, as one record.
struct TPlayerOptions {
  bool AutoPlay = false;                                    // "AutoPlay"
  bool Resume = true;                                       // "Resume": 0 starts afresh
  TLoudnessSetting Loudness = TLoudnessSetting::Automatic;  // "Loudness"
  std::int32_t PreampDb = 0;                                // "LoudnessPreamp", dB (signed)
  std::int32_t VolumeStep = DefaultVolumeStep;              // "VolumeStep", points
};

// Every option as stored; a value out of its range is brought into it.
TPlayerOptions LoadPlayerOptions();
// Stores every option in one transaction.
void SavePlayerOptions(const TPlayerOptions& Options);
