// AudioFiles.h: audio files made by the playlist tests with sox and ffmpeg, and a scratch
// folder to hold them.
#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its content at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return Path_; }
  std::string operator/(const std::string& Name) const { return Path_ + "/" + Name; }

 private:
  std::string Path_;
};

// Runs a program without a shell and waits; true when it exits with status 0.
bool RunProgram(const std::vector<std::string>& Argv);

// A sine tone of Seconds as a WAV file.
void MakeTone(const std::string& FileName, double Seconds);
// Encodes the WAV Source into FileName (the format follows its extension) with the given
// ARTIST and TITLE tags; an empty text writes no tag.
void MakeTagged(const std::string& Source, const std::string& FileName, const std::string& Artist,
                const std::string& Title);

// Changes the process's current folder for the lifetime of the object.
class CurrentFolderScope {
 public:
  explicit CurrentFolderScope(const std::string& Folder);
  ~CurrentFolderScope();
  CurrentFolderScope(const CurrentFolderScope&) = delete;
  CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

 private:
  std::string Saved_;
};
