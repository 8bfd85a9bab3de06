// SoundFiles.cpp: helpers of the playback tests with the real sound library.
#include "SoundFiles.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "playback/Player.h"
#include "playback/PlayerTesting.h"
#include "playlist/Playlist.h"

extern char** environ;

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/lirovanto-playback-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  Path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Path_, ignored);
}

pid_t StartProgram(const std::vector<std::string>& Argv, const std::string& OutputFile) {
  std::vector<char*> args;
  for (const std::string& arg : Argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, OutputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool RunProgram(const std::vector<std::string>& Argv) {
  const pid_t pid = StartProgram(Argv, "/dev/null");
  if (pid <= 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveProgram(const std::string& Name) {
  return RunProgram({"sh", "-c", "command -v " + Name});
}

bool MakeTone(const std::string& File, double Seconds, int Hz) {
  const std::string wav = File + ".source.wav";
  if (!RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                   std::to_string(Seconds), "sine", std::to_string(Hz), "vol", "0.5"})) {
    return false;
  }
  if (File.size() > 4 && File.compare(File.size() - 4, 4, ".wav") == 0) {
    return std::rename(wav.c_str(), File.c_str()) == 0;
  }
  const bool made = RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav,
                                File});
  std::remove(wav.c_str());
  return made;
}

bool Eventually(const std::function<bool()>& Done, std::chrono::milliseconds Limit) {
  const auto end = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

RealSoundFixture::~RealSoundFixture() {
  if (HasFailure()) {  // the boxes tell what went wrong
    for (const auto& box : Host.MessageCalls()) {
      std::string text;
      for (const std::string& line : box.Lines) text += " | " + line;
      std::printf("box:%s\n", text.c_str());
    }
  }
  ExitFAR();
  PlayerTestRunMonitor(true);
  unsetenv("LIROVANTO_AUDIO");
  unsetenv("LIROVANTO_AUDIO_SPEED");
  // The library stays loaded for the program's life, so leak reports can name its code.
}

RealSoundFixture::RealSoundFixture() : PluginFixture(false) {
  // The plugin's code is part of this program, whose folder does not hold the library; loaded
  // here first, the plugin's load by file name finds it.
  Library_ = dlopen(LIROVANTO_SOUND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
}

void RealSoundFixture::StartPlugin(const std::string& Output, const std::string& Speed,
                                   bool RunMonitor) {
  EXPECT_NE(Library_, nullptr) << LIROVANTO_SOUND_LIBRARY;
  setenv("LIROVANTO_AUDIO", Output.c_str(), 1);
  setenv("LIROVANTO_AUDIO_SPEED", Speed.c_str(), 1);
  PlayerTestUseApi(nullptr);
  PlayerTestRunMonitor(RunMonitor);
  SetStartupInfo(&Host.Info());
}

void RealSoundFixture::SetFiles(const std::vector<std::string>& Names, std::int32_t Index) {
  std::lock_guard lock(PlayerLock);
  Playlist.clear();
  for (const std::string& name : Names) Playlist.push_back({Scratch.Path() + "/", name, name, 0});
  PlaylistIndex = Index;
}

std::int32_t RealSoundFixture::Index() {
  std::lock_guard lock(PlayerLock);
  return PlaylistIndex;
}

bool RealSoundFixture::IsPlaying() {
  std::lock_guard lock(PlayerLock);
  return Playing;
}
