// PlayerSettings.cpp: the player's values under \Software\Far\Plugins\Lirovanto. A save of
// several values is one registry transaction, so that a resume point is never half written.
#include "playback/PlayerSettings.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "fmod.h"
#include "playback/SettingCheck.h"
#include "registry/registry.h"
#include "trace/Trace.h"

namespace {

namespace reg = lirovanto::registry;

constexpr const char* PluginKey = "\\Software\\Far\\Plugins\\Lirovanto";

void Note(const std::string& Text) { TraceLog(Text, trDebugNoHeader, "", 128); }

// Runs Write on the plugin's key opened for writing; notes a failure in the trace.
void WriteValues(const char* What, const std::function<reg::Status(reg::Key&)>& Write) {
  try {
    reg::Key key;
    reg::Status status = reg::Key::open_for_writing(PluginKey, key);
    if (status == reg::Status::ok) {
      Write(key);  // a failed write spoils the transaction: close() reports it
      status = key.close();
    }
    if (status != reg::Status::ok) Note(std::string(What) + " not saved: " + key.error());
  } catch (...) {
    Note(std::string(What) + " not saved");
  }
}

// Reads the number Name, or Default when the key or the value is missing or unreadable.
std::uint32_t ReadNumber(const char* Name, std::uint32_t Default) {
  reg::Key key;
  if (reg::Key::open_for_reading(PluginKey, key) != reg::Status::ok) return Default;
  std::uint32_t value = Default;
  if (key.read_dword(Name, value) != reg::Status::ok) value = Default;
  key.close();
  return value;
}

}  // namespace

std::int32_t LoadVolumeSetting() {
  const std::int64_t volume = SignedSetting(ReadNumber("Volume", DefaultVolume));
  return static_cast<std::int32_t>(
      CheckedSetting("Volume", volume, 0, 100, std::clamp<std::int64_t>(volume, 0, 100)));
}

void SaveVolumeSetting(std::int32_t Volume) {
  WriteValues("Volume", [&](reg::Key& Key) {
    return Key.write_dword("Volume", static_cast<std::uint32_t>(Volume));
  });
}

bool LoadResumePoint(TResumePoint& Point) {
  try {
    reg::Key key;
    if (reg::Key::open_for_reading(PluginKey, key) != reg::Status::ok) return false;
    std::uint32_t index = 0;
    std::uint32_t position = 0;
    const bool found = key.read_string("ResumeFile", Point.File) == reg::Status::ok &&
                       key.read_dword("ResumeIndex", index) == reg::Status::ok &&
                       key.read_dword("ResumePosition", position) == reg::Status::ok;
    key.close();
    if (!found) return false;
    // A negative index finds the entry by its file; a negative position starts at the start.
    Point.Index = static_cast<std::int32_t>(
        CheckedSetting("ResumeIndex", SignedSetting(index), 0, INT32_MAX, -1));
    Point.PositionMs = static_cast<std::uint32_t>(
        CheckedSetting("ResumePosition", SignedSetting(position), 0, INT32_MAX, 0));
    return found && !Point.File.empty();
  } catch (...) {
    return false;
  }
}

void SaveResumePoint(const TResumePoint& Point) {
  WriteValues("Resume point", [&](reg::Key& Key) {
    reg::Status status = Key.write_string("ResumeFile", Point.File);
    if (status == reg::Status::ok) {
      status = Key.write_dword("ResumeIndex", static_cast<std::uint32_t>(Point.Index));
    }
    if (status == reg::Status::ok) status = Key.write_dword("ResumePosition", Point.PositionMs);
    return status;
  });
}

bool AutoPlaySetting() {
  return CheckedSetting("AutoPlay", SignedSetting(ReadNumber("AutoPlay", 0)), 0, 1, 0) != 0;
}

TLoudnessSetting LoudnessSetting() {
  constexpr auto automatic = static_cast<std::int64_t>(TLoudnessSetting::Automatic);
  const std::int64_t value = SignedSetting(ReadNumber("Loudness", automatic));
  return static_cast<TLoudnessSetting>(CheckedSetting("Loudness", value, 0, 3, automatic));
}

TPlayerOptions LoadPlayerOptions() {
  TPlayerOptions options;
  options.AutoPlay = AutoPlaySetting();
  options.Resume = ReadNumber("Resume", 1) != 0;
  options.Loudness = LoudnessSetting();
  // Stored as a DWORD: a negative number comes back as its two's complement.
  const auto preamp = static_cast<std::int32_t>(ReadNumber("LoudnessPreamp", 0));
  options.PreampDb = std::clamp(preamp, FMOD_LOUDNESS_PREAMP_MIN, FMOD_LOUDNESS_PREAMP_MAX);
  const std::uint32_t step = ReadNumber("VolumeStep", DefaultVolumeStep);
  options.VolumeStep =
      static_cast<std::int32_t>(std::clamp<std::uint32_t>(step, MinVolumeStep, MaxVolumeStep));
  return options;
}

void SavePlayerOptions(const TPlayerOptions& Options) {
  WriteValues("Options", [&](reg::Key& Key) {
    const std::pair<const char*, std::uint32_t> values[] = {
        {"AutoPlay", Options.AutoPlay ? 1u : 0u},
        {"Resume", Options.Resume ? 1u : 0u},
        {"Loudness", static_cast<std::uint32_t>(Options.Loudness)},
        {"LoudnessPreamp", static_cast<std::uint32_t>(Options.PreampDb)},
        {"VolumeStep", static_cast<std::uint32_t>(Options.VolumeStep)}};
    reg::Status status = reg::Status::ok;
    for (const auto& [name, value] : values) {
      if (status == reg::Status::ok) status = Key.write_dword(name, value);
    }
    return status;
  });
}
