// lirovanto_play.cpp: plays files through the audio API one after the other without a gap, or
// prints their tags and length.
//   lirovanto-play [--info] [--quiet] [--volume V] [--start MS] FILE...
// Names and tags are printed with their control characters escaped. While playing on a
// terminal, a status line follows the playing file and keys (play_keys.h) control it.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ConsoleText.h"
#include "fmod.h"
#include "play_keys.h"
#include "play_queue.h"
#include "status_line.h"
#include "terminal_keys.h"

namespace {

using namespace lirovanto::play;
using lirovanto::text::escapeControls;
using namespace std::chrono_literals;

constexpr auto kPass = 100ms;  // how often the files are looked after
constexpr float kVolumeStep = 0.05f;

struct Options {
  bool infoOnly = false;
  bool quiet = false;
  PlaySettings settings;
  std::vector<std::string> files;
};

std::string formatMs(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u.%03u", ms / 60000, ms / 1000 % 60, ms % 1000);
  return text;
}

bool check(FMOD_RESULT result, const char* what, const std::string& file = {}) {
  if (result == FMOD_OK) return true;
  std::fprintf(stderr, "lirovanto-play: %s%s%s: %s (%d)\n", what, file.empty() ? "" : " ",
               escapeControls(file).c_str(), FMOD_ErrorString(result), static_cast<int>(result));
  return false;
}

// The file's name, then its artist, title and length, each on a line of its own.
void printFile(const std::string& file, FMOD_SOUND* sound) {
  std::printf("%s\n", escapeControls(file).c_str());
  for (const char* name : {"ARTIST", "TITLE"}) {
    FMOD_TAG tag{};
    if (FMOD_Sound_GetTag(sound, name, 0, &tag) == FMOD_OK && tag.Data) {
      const std::string value = escapeControls(std::string_view(tag.Data, tag.DataLen));
      std::printf("  %-6s %s\n", name, value.c_str());
    }
  }
  uint32_t length = 0;
  FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
  std::printf("  LENGTH %s (%u ms)\n", formatMs(length).c_str(), length);
  std::fflush(stdout);
}

std::string usageText() {
  std::string text =
      "Usage: lirovanto-play [--info] [--quiet] [--volume V] [--start MS] FILE...\n"
      "Plays audio files one after the other, without a gap between them, through Lirovanto's\n"
      "sound library, or prints their tags and length.\n"
      "\n"
      "  --info              print tags and length only, play nothing\n"
      "  -q, --quiet         no status line while playing\n"
      "  --volume V          play at volume V (0.0 to 1.0)\n"
      "  --start MS          start each file at MS milliseconds\n"
      "  --help, --version   show this text or the version and exit\n"
      "\n"
      "Keys while playing, when standard input is a terminal:\n";
  for (const KeyBinding& binding : kKeyBindings) {
    char line[80];
    std::snprintf(line, sizeof line, "  %-6s %s\n", binding.name, binding.help);
    text += line;
  }
  text +=
      "\n"
      "The output is chosen by LIROVANTO_AUDIO=auto|pulse|alsa|null|wav:PATH.\n"
      "Exit status: 0 done, 1 a file or the output failed, 2 wrong usage.\n";
  return text;
}

int usage(FILE* to, int status) {
  std::fputs(usageText().c_str(), to);
  return status;
}

int version() {
  char info[1024];
  if (FMOD_Library_GetRuntimeInfo(info, sizeof info) != FMOD_OK) info[0] = '\0';
  std::printf("lirovanto-play %s\n%s", LIROVANTO_VERSION_STRING, info);
  return 0;
}

// Says on standard error when the system's output is lost and when it is back, once each.
class OutputWatch {
 public:
  void follow(FMOD_SYSTEM* system, StatusLine& status) {
    FMOD_BOOL open = 1;
    FMOD_System_GetOutputOpen(system, &open);
    if ((open == 0) == lost_) return;
    lost_ = open == 0;
    status.clear();
    std::fprintf(
        stderr, "lirovanto-play: %s\n",
        lost_ ? "Sound output lost: playback holds here until it is back" : "Sound output is back");
  }
  bool lost() const { return lost_; }

 private:
  bool lost_ = false;
};

// Plays the files until the last one has been heard, a key quits or a signal asks to end.
// How many failed: the files that could not be played, and an output lost at the end (what
// was left could not be played either).
int playFiles(FMOD_SYSTEM* system, const Options& options) {
  KeyInput keys;
  StatusLine status(!options.quiet && isatty(STDERR_FILENO) != 0);
  OutputWatch output;
  PlayEvents events{
      .started =
          [&](const std::string& file, FMOD_SOUND* sound) {
            status.clear();
            printFile(file, sound);
          },
      .failed =
          [&](const char* what, const std::string& file, FMOD_RESULT result) {
            status.clear();
            check(result, what, file);
          },
  };
  PlayQueue queue(system, options.files, options.settings, std::move(events));
  bool soon = true;  // the status line is drawn at once after a key
  bool quit = false;
  while (!quit && quitSignal() == 0) {
    FMOD_System_Update(system);
    output.follow(system, status);
    if (!queue.advance()) break;
    if (takeRedrawRequest()) {
      status.clear();
      soon = true;
    }
    if (const auto now = queue.now()) status.show(*now, soon);
    soon = false;
    const auto key = keys.wait(kPass);
    const auto command = key ? commandOfKey(*key) : std::nullopt;
    if (!command) continue;
    soon = true;
    switch (*command) {
      case PlayCommand::kPause: queue.togglePause(); break;
      case PlayCommand::kNext: queue.skip(); break;
      case PlayCommand::kLouder: queue.changeVolume(kVolumeStep); break;
      case PlayCommand::kQuieter: queue.changeVolume(-kVolumeStep); break;
      case PlayCommand::kQuit: quit = true; break;
    }
  }
  return queue.failures() + (output.lost() ? 1 : 0);
}

// Tags and length of each file; the files that could not be read.
int printInfo(FMOD_SYSTEM* system, const Options& options) {
  int failures = 0;
  for (const std::string& file : options.files) {
    if (quitSignal() != 0) break;
    FMOD_SOUND* sound = nullptr;
    if (!check(FMOD_System_CreateSound(system, file.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound),
               "open", file)) {
      ++failures;
      continue;
    }
    printFile(file, sound);
    FMOD_Sound_Release(sound);
  }
  return failures;
}

// The number that the whole of `text` spells, into `value`; false unless within [0, most].
bool parseNumber(const char* text, double most, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && value >= 0 && value <= most;
}

int badValue(const char* option, const char* value) {
  std::fprintf(stderr, "lirovanto-play: %s %s: not a number in its range\n\n", option,
               escapeControls(value).c_str());
  return usage(stderr, 2);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool optionsEnd = false;  // after "--" every argument is a file
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    double number = 0;
    if (optionsEnd) {
      options.files.push_back(argument);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == "--info") {
      options.infoOnly = true;
    } else if (argument == "--quiet" || argument == "-q") {
      options.quiet = true;
    } else if (argument == "--volume" && i + 1 < argc) {
      if (!parseNumber(argv[++i], 1.0, number)) return badValue(argv[i - 1], argv[i]);
      options.settings.volume = static_cast<float>(number);
    } else if (argument == "--start" && i + 1 < argc) {
      if (!parseNumber(argv[++i], UINT32_MAX, number)) return badValue(argv[i - 1], argv[i]);
      options.settings.startMs = static_cast<uint32_t>(number);
    } else if (argument == "--help" || argument == "-h") {
      return usage(stdout, 0);
    } else if (argument == "--version" || argument == "-V") {
      return version();
    } else if (argument.starts_with("-") && argument.size() > 1) {
      return usage(stderr, 2);
    } else {
      options.files.push_back(argument);
    }
  }
  if (options.files.empty()) return usage(stderr, 2);
  installSignalHandlers();

  FMOD_SYSTEM* system = nullptr;
  if (!check(FMOD_System_Create(&system), "create")) return 1;
  int failures = 0;
  if (options.infoOnly) {
    failures = printInfo(system, options);
  } else if (check(FMOD_System_Init(system, 32, FMOD_INIT_NORMAL, nullptr), "output")) {
    failures = playFiles(system, options);
  } else {
    failures = 1;
  }
  FMOD_System_Close(system);
  FMOD_System_Release(system);
  if (quitSignal() != 0) endBySignal(quitSignal());
  return failures == 0 ? 0 : 1;
}
