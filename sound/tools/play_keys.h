// play_keys.h: the keys of lirovanto-play as data: which key gives which command, and the
// line of help each has. The loop dispatches on the command, the usage text lists the table.
#pragma once

#include <cctype>
#include <optional>

namespace lirovanto::play {

enum class PlayCommand { kPause, kNext, kQuit, kLouder, kQuieter };

struct KeyBinding {
  char key;
  const char* name;  // as the help shows it
  PlayCommand command;
  const char* help;
};

inline constexpr KeyBinding kKeyBindings[] = {
    {' ', "space", PlayCommand::kPause, "pause, or go on"},
    {'n', "n", PlayCommand::kNext, "next file"},
    {'q', "q", PlayCommand::kQuit, "quit"},
    {'+', "+", PlayCommand::kLouder, "louder"},
    {'-', "-", PlayCommand::kQuieter, "quieter"},
};

// The command of a key typed; letters in either case.
inline std::optional<PlayCommand> commandOfKey(char key) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
  for (const KeyBinding& binding : kKeyBindings) {
    if (binding.key == lower) return binding.command;
  }
  return std::nullopt;
}

}  // namespace lirovanto::play
