// choose_output.cpp: the table of outputs, the reading of LIROVANTO_AUDIO and
// LIROVANTO_AUDIO_SPEED, and the opening of the output they name.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "../base/mix_format.h"
#include "../base/sound_error.h"
#include "output.h"

namespace lirovanto::sound {

// Each output's factory, defined in the output's own file.
std::unique_ptr<Output> openPulseOutput(const OutputOptions& options);
std::unique_ptr<Output> openAlsaOutput(const OutputOptions& options);
std::unique_ptr<Output> openNullOutput(const OutputOptions& options);
std::unique_ptr<Output> openWavOutput(const OutputOptions& options);

namespace {

// Order matters: the automatic rows are tried from top to bottom, so pulse comes before alsa. The
// table has static storage, so a row pointer kept in OutputSettings stays valid.
constexpr OutputRow kOutputTable[] = {
    {.name = "pulse", .takesArgument = false, .automatic = true, .open = openPulseOutput},
    {.name = "alsa", .takesArgument = false, .automatic = true, .open = openAlsaOutput},
    {.name = "null", .takesArgument = false, .automatic = false, .open = openNullOutput},
    {.name = "wav", .takesArgument = true, .automatic = false, .open = openWavOutput},
};

// The row `choice` names, with its argument stored in `options`; null when no row does.
const OutputRow* rowNamed(std::string_view choice, OutputOptions& options) {
  for (const OutputRow& row : kOutputTable) {
    if (!row.takesArgument) {
      if (choice == row.name) return &row;
      continue;
    }
    const std::string prefix = std::string(row.name) + ":";
    // The strict size test refuses an empty argument: "wav:" is no longer than its prefix and
    // matches no row, while "wav:a:b" yields the argument "a:b".
    if (choice.size() > prefix.size() && choice.starts_with(prefix)) {
      options.argument = std::string(choice.substr(prefix.size()));
      return &row;
    }
  }
  return nullptr;
}

double speedFromEnvironment() {
  const char* speed = std::getenv("LIROVANTO_AUDIO_SPEED");
  if (!speed || !*speed) return 1.0;
  if (std::strcmp(speed, "max") == 0) return 0;
  char* end = nullptr;
  const double factor = std::strtod(speed, &end);
  // strtod stops at the first character it cannot use, so "2x" leaves end at 'x' and is refused.
  // It does accept "inf" and "nan", and a NaN would pass the < 1.0 test, hence isfinite. A literal
  // "0" is refused too: only "max" gives 0.
  if (*end != '\0' || !std::isfinite(factor) || factor < 1.0) {
    throw SoundError(FMOD_ERR_OUTPUT_INIT, "LIROVANTO_AUDIO_SPEED: a factor >= 1 or max");
  }
  return factor;
}

std::unique_ptr<Output> openFirstAutomatic(const OutputOptions& options) {
  std::optional<SoundError> failure;
  for (const OutputRow& row : kOutputTable) {
    if (!row.automatic) continue;
    try {
      return row.open(options);
    } catch (const SoundError& error) {
      // Overwritten by each failing row, so when pulse and then alsa fail, alsa's error is thrown.
      // Exceptions of other types are not caught and end the search.
      failure = error;
    }
  }
  throw failure.value_or(SoundError(FMOD_ERR_OUTPUT_INIT, "LIROVANTO_AUDIO: no automatic output"));
}

}  // namespace

double Output::framesPerSecond() const noexcept { return kMixRate; }

OutputSettings outputSettingsFromEnvironment() {
  OutputSettings settings;
  const char* audio = std::getenv("LIROVANTO_AUDIO");
  // A string_view must not be built from a null pointer, so an unset variable becomes empty text,
  // which means auto.
  const std::string_view choice = audio ? audio : "";
  if (!choice.empty() && choice != "auto") {
    settings.row = rowNamed(choice, settings.options);
    if (!settings.row) throw SoundError(FMOD_ERR_OUTPUT_INIT, "LIROVANTO_AUDIO: unknown output");
  }
  // Read whichever output is chosen, so a bad speed throws even for pulse or alsa, which ignore
  // it.
  settings.options.speed = speedFromEnvironment();
  return settings;
}

std::unique_ptr<Output> openOutput(const OutputSettings& settings) {
  if (settings.row) return settings.row->open(settings.options);
  return openFirstAutomatic(settings.options);
}

std::vector<std::string> automaticOutputsThatOpen() {
  std::vector<std::string> names;
  for (const OutputRow& row : kOutputTable) {
    if (!row.automatic) continue;
    try {
      // The returned output is a temporary, destroyed at the end of this statement, so it is
      // closed before the next row is opened.
      row.open(OutputOptions{});
      names.emplace_back(row.name);
    } catch (const SoundError&) {
      // Not available here now.
    }
  }
  return names;
}

}  // namespace lirovanto::sound
