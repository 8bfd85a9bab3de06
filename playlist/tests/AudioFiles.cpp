// AudioFiles.cpp: scratch folders, child programs and generated audio files for the tests.
#include "AudioFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

ScratchFolder::ScratchFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "lirovanto-playlist-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable string, and
  // Path_ is taken after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload reports a failed removal instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(Path_, ignored);
}

bool RunProgram(const std::vector<std::string>& Argv) {
  // The pointers borrow the texts of Argv, which outlives the call; execvp needs the null pointer
  // at the end.
  std::vector<char*> args;
  for (const std::string& arg : Argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // The child's output is discarded. It leaves through _exit, so the parent's buffered output is
    // not flushed a second time.
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr) {
      ::_exit(126);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  // A program that can't be started ends the child with 127, so it counts as a failure here, as
  // does death by a signal.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MakeTone(const std::string& FileName, double Seconds) {
  if (!RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", FileName, "synth",
                   std::to_string(Seconds), "sine", "440", "vol", "0.3"})) {
    throw std::runtime_error("sox could not make " + FileName);
  }
}

void MakeTagged(const std::string& Source, const std::string& FileName, const std::string& Artist,
                const std::string& Title) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error",
                                   "-i", Source};
  // Option and value are separate arguments; with no shell between, spaces and quotes in a tag
  // need no escaping.
  if (!Artist.empty()) argv.insert(argv.end(), {"-metadata", "artist=" + Artist});
  if (!Title.empty()) argv.insert(argv.end(), {"-metadata", "title=" + Title});
  argv.push_back(FileName);
  if (!RunProgram(argv)) throw std::runtime_error("ffmpeg could not make " + FileName);
}

CurrentFolderScope::CurrentFolderScope(const std::string& Folder) {
  // Saved first: once the folder has changed, the old one can't be asked for.
  Saved_ = std::filesystem::current_path().string();
  std::filesystem::current_path(Folder);
}

CurrentFolderScope::~CurrentFolderScope() {
  std::error_code ignored;
  std::filesystem::current_path(Saved_, ignored);
}
