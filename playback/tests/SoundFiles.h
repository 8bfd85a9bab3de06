// SoundFiles.h: what the playback tests with the real sound library share: a scratch folder,
// audio files made with sox and ffmpeg, child programs, polling, and the plugin started inside
// the fake host on a chosen output of the real sound library.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "PluginFixture.h"

// A fresh folder under /tmp, removed with its content at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return Path_; }  // without a trailing '/'

 private:
  std::string Path_;
};

// Runs a program (no shell) and waits; true on exit status 0. Output goes to /dev/null.
bool RunProgram(const std::vector<std::string>& Argv);
// Starts a program with its standard output into OutputFile; returns its pid (or -1).
pid_t StartProgram(const std::vector<std::string>& Argv, const std::string& OutputFile);
bool HaveProgram(const std::string& Name);

// A stereo 44.1 kHz sine of Hz at half amplitude, Seconds long, made by sox into File (WAV);
// other extensions are encoded from it with ffmpeg.
bool MakeTone(const std::string& File, double Seconds, int Hz);

// Polls Done every few milliseconds until it holds; false when it never did within Limit
// (a guard against hangs, not a speed check).
bool Eventually(const std::function<bool()>& Done,
                std::chrono::milliseconds Limit = std::chrono::seconds(30));

// The plugin in the fake host with the real sound library on Output ("null", "wav:...",
// "pulse") at Speed ("1" real time, a factor, or "max").
class RealSoundFixture : public PluginFixture {
 protected:
  RealSoundFixture();
  ~RealSoundFixture() override;
  void StartPlugin(const std::string& Output, const std::string& Speed, bool RunMonitor = true);
  // Replaces the playlist by these files of the scratch folder, titled by their names.
  void SetFiles(const std::vector<std::string>& Names, std::int32_t Index = 0);
  static std::int32_t Index();
  static bool IsPlaying();

  ScratchFolder Scratch;

 private:
  void* Library_ = nullptr;
};
