// lirovanto_play.cpp: plays files through the audio API, or prints their tags and length.
//   lirovanto-play [--info] [--volume V] [--start MS] FILE...
// Names and tags are printed with their control characters escaped.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ConsoleText.h"
#include "fmod.h"

namespace {

using lirovanto::text::escapeControls;

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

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

void printTags(FMOD_SOUND* sound) {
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
}

const char kUsage[] =
    "Usage: lirovanto-play [--info] [--volume V] [--start MS] FILE...\n"
    "Plays audio files one after the other through Lirovanto's sound library, or prints their\n"
    "tags and length.\n"
    "\n"
    "  --info              print tags and length only, play nothing\n"
    "  --volume V          play at volume V (0.0 to 1.0)\n"
    "  --start MS          start each file at MS milliseconds\n"
    "  --help, --version   show this text or the version and exit\n"
    "\n"
    "The output is chosen by LIROVANTO_AUDIO=auto|pulse|alsa|null|wav:PATH.\n"
    "Exit status: 0 done, 1 a file or the output failed, 2 wrong usage.\n";

int usage(FILE* to, int status) {
  std::fputs(kUsage, to);
  return status;
}

int version() {
  char info[1024];
  if (FMOD_Library_GetRuntimeInfo(info, sizeof info) != FMOD_OK) info[0] = '\0';
  std::printf("lirovanto-play %s\n%s", LIROVANTO_VERSION_STRING, info);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool infoOnly = false;
  float volume = 1.0f;
  uint32_t start = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--info") {
      infoOnly = true;
    } else if (argument == "--volume" && i + 1 < argc) {
      volume = std::strtof(argv[++i], nullptr);
    } else if (argument == "--start" && i + 1 < argc) {
      start = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (argument == "--help" || argument == "-h") {
      return usage(stdout, 0);
    } else if (argument == "--version" || argument == "-V") {
      return version();
    } else if (argument.starts_with("--") && argument.size() > 2) {
      return usage(stderr, 2);
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) return usage(stderr, 2);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  FMOD_SYSTEM* system = nullptr;
  if (!check(FMOD_System_Create(&system), "create")) return 1;
  if (!infoOnly && !check(FMOD_System_Init(system, 32, FMOD_INIT_NORMAL, nullptr), "output")) {
    FMOD_System_Release(system);
    return 1;
  }
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  int failures = 0;
  for (const std::string& file : files) {
    if (interrupted) break;
    FMOD_SOUND* sound = nullptr;
    const FMOD_MODE mode = infoOnly ? FMOD_TAGS_AND_LENGTH : FMOD_SOFTWARE;
    if (!check(FMOD_System_CreateSound(system, file.c_str(), mode, nullptr, &sound), "open",
               file)) {
      ++failures;
      continue;
    }
    std::printf("%s\n", escapeControls(file).c_str());
    printTags(sound);
    if (!infoOnly) {
      FMOD_CHANNEL* channel = nullptr;
      // Paused until volume and start are set, so not a sample plays before them.
      if (check(FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sound, 1, &channel), "play",
                file)) {
        FMOD_Channel_SetVolume(channel, volume);
        if (start > 0) FMOD_Channel_SetPosition(channel, start, FMOD_TIMEUNIT_MS);
        FMOD_Channel_SetPaused(channel, 0);
        uint32_t length = 0;
        FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
        FMOD_BOOL playing = 1;
        unsigned tick = 0;
        while (playing && !interrupted) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          playing = 0;
          FMOD_Channel_IsPlaying(channel, &playing);
          uint32_t position = 0;
          FMOD_Channel_GetPosition(channel, &position, FMOD_TIMEUNIT_MS);
          if (terminal) {
            std::printf("\r  %s / %s", formatMs(position).c_str(), formatMs(length).c_str());
            std::fflush(stdout);
          } else if (++tick % 10 == 0 || !playing) {
            std::printf("  %s / %s\n", formatMs(position).c_str(), formatMs(length).c_str());
          }
        }
        if (terminal) std::printf("\n");
      } else {
        ++failures;
      }
    }
    FMOD_Sound_Release(sound);
  }
  FMOD_System_Close(system);
  FMOD_System_Release(system);
  return failures == 0 ? 0 : 1;
}
