// choose_output.cpp: reads the output settings from the environment and opens the output.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "../base/mix_format.h"
#include "../base/sound_error.h"
#include "output.h"

namespace lirovanto::sound {

double Output::framesPerSecond() const noexcept { return kMixRate; }

OutputSettings outputSettingsFromEnvironment() {
  OutputSettings settings;
  const char* audio = std::getenv("LIROVANTO_AUDIO");
  const std::string_view choice = audio ? audio : "";
  if (choice.empty() || choice == "auto") {
    settings.kind = OutputKind::Automatic;
  } else if (choice == "pulse") {
    settings.kind = OutputKind::Pulse;
  } else if (choice == "alsa") {
    settings.kind = OutputKind::Alsa;
  } else if (choice == "null") {
    settings.kind = OutputKind::Null;
  } else if (choice.starts_with("wav:") && choice.size() > 4) {
    settings.kind = OutputKind::Wav;
    settings.wavPath = std::string(choice.substr(4));
  } else {
    throw SoundError(FMOD_ERR_OUTPUT_INIT, "LIROVANTO_AUDIO: unknown output");
  }

  const char* speed = std::getenv("LIROVANTO_AUDIO_SPEED");
  if (speed && *speed) {
    if (std::strcmp(speed, "max") == 0) {
      settings.speed = 0;
    } else {
      char* end = nullptr;
      const double factor = std::strtod(speed, &end);
      if (*end != '\0' || !std::isfinite(factor) || factor < 1.0) {
        throw SoundError(FMOD_ERR_OUTPUT_INIT, "LIROVANTO_AUDIO_SPEED: a factor >= 1 or max");
      }
      settings.speed = factor;
    }
  }
  return settings;
}

std::unique_ptr<Output> openOutput(const OutputSettings& settings) {
  switch (settings.kind) {
    case OutputKind::Pulse:
      return openPulseOutput();
    case OutputKind::Alsa:
      return openAlsaOutput();
    case OutputKind::Null:
      return openNullOutput(settings.speed);
    case OutputKind::Wav:
      return openWavOutput(settings.wavPath, settings.speed);
    case OutputKind::Automatic:
      break;
  }
  try {
    return openPulseOutput();
  } catch (const SoundError&) {
    return openAlsaOutput();
  }
}

}  // namespace lirovanto::sound
