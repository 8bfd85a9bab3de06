// add_bench.cpp: adding a tree of 10,000 tagged files in 100 folders (MP3, FLAC, Ogg Vorbis and
// Opus in turn) onto the playlist, with a warm page cache, beside two references measured in
// the same run:
//
//   PutFiles of the 100 folders, as F5 on them in the file panel does. Goal: at least 5,000
//   files a second.
//   The sound library's own open-only calls (tags and length) on the same files in a plain loop
//   on one thread.
//   cmus adding the same tree to its playlist (`cmus-remote -P TREE`, each round with a fresh
//   configuration folder so that its track cache is empty), until its playlist lists every
//   file; only when cmus, cmus-remote and tmux are installed. Goal: at most half of its time.
//
// The tree is made once with ffmpeg (one short encoded file per format, copied) into
// $XDG_CACHE_HOME/lirovanto-bench/add-tree (else ~/.cache/...) and kept for later runs.
// The plugin runs inside the fake host with a registry file of its own; the figures are the
// median of several rounds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeHost.h"
#include "Plugin.h"
#include "TestEnvironment.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "plugin/core/FmodLibrary.h"
#include "testsupport/AudioFiles.h"
#include "testsupport/Programs.h"
#include "testsupport/TmuxSession.h"
#include "testsupport/Wait.h"

namespace fs = std::filesystem;
using lirovanto::testsupport::encodeAudio;
using lirovanto::testsupport::eventually;
using lirovanto::testsupport::haveProgram;
using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::shellOutput;
using lirovanto::testsupport::tagArguments;
using lirovanto::testsupport::TmuxSession;

namespace {

constexpr int FolderCount = 100;
constexpr int FilesPerFolder = 100;
constexpr int FileCount = FolderCount * FilesPerFolder;
constexpr int Rounds = 3;
const char* const Formats[] = {"mp3", "flac", "ogg", "opus"};

double Milliseconds(const std::function<void()>& Work) {
  const auto start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(const std::function<void()>& Prepare, const std::function<void()>& Work) {
  std::vector<double> times;
  for (int round = 0; round < Rounds; ++round) {
    Prepare();
    times.push_back(Milliseconds(Work));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string TreeFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string base = cache != nullptr && *cache != '\0' ? cache
                           : home != nullptr                  ? std::string(home) + "/.cache"
                                                              : "/tmp";
  return base + "/lirovanto-bench/add-tree";
}

// The tree, made unless a complete one is there; empty when ffmpeg or sox failed.
std::string MakeTree() {
  const std::string tree = TreeFolder();
  if (fs::exists(tree + "/complete")) return tree;
  fs::remove_all(tree);
  fs::create_directories(tree);
  const std::string tone = tree + "/tone.wav";
  if (!makeTone(tone, {1.5, "440", 0.3})) return {};
  for (const char* format : Formats) {
    if (!encodeAudio(tone, tree + "/source." + format,
                     tagArguments("Some Artist", std::string("A title in ") + format))) {
      return {};
    }
  }
  for (int folder = 0; folder < FolderCount; ++folder) {
    const std::string name = tree + "/album " + std::to_string(folder);
    fs::create_directory(name);
    for (int file = 0; file < FilesPerFolder; ++file) {
      const char* format = Formats[file % 4];
      fs::copy_file(tree + "/source." + format,
                    name + "/" + std::to_string(file + 1) + " track." + format);
    }
  }
  fs::remove(tone);
  std::ofstream(tree + "/complete") << "made by add_bench\n";
  return tree;
}

std::vector<std::string> MusicFiles(const std::string& Tree) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Tree)) {
    if (entry.is_regular_file() && entry.path().parent_path() != Tree) {
      files.push_back(entry.path().string());
    }
  }
  return files;
}

void WarmPageCache(const std::vector<std::string>& Files) {
  std::vector<char> buffer(1 << 16);
  for (const std::string& file : Files) {
    std::ifstream in(file, std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {}
  }
}

void OpenOnlyLoop(FMOD_SYSTEM* System, const std::vector<std::string>& Files) {
  for (const std::string& file : Files) {
    FMOD_SOUND* sound = nullptr;
    Fmod().FMOD_System_CreateSound(System, file.c_str(), FMOD_TAGS_AND_LENGTH, nullptr, &sound);
    FMOD_TAG tag{};
    Fmod().FMOD_Sound_GetTag(sound, "ARTIST", 0, &tag);
    Fmod().FMOD_Sound_GetTag(sound, "TITLE", 0, &tag);
    std::uint32_t length = 0;
    Fmod().FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
    if (sound != nullptr) Fmod().FMOD_Sound_Release(sound);
  }
}

std::vector<TPluginPanelItem> FolderItems() {
  std::vector<TPluginPanelItem> items(FolderCount);
  for (int folder = 0; folder < FolderCount; ++folder) {
    const std::string name = "album " + std::to_string(folder);
    std::memcpy(items[folder].FindData.cFileName, name.c_str(), name.size() + 1);
    items[folder].FindData.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  }
  return items;
}

void ClearPlaylist() {
  std::lock_guard lock(PlayerLock);
  Playlist.clear();
}

std::size_t EntriesWithLength() {
  std::lock_guard lock(PlayerLock);
  return static_cast<std::size_t>(
      std::count_if(Playlist.begin(), Playlist.end(),
                    [](const TPlaylistEntry& entry) { return entry.Time > 0; }));
}

// cmus adding the tree to its playlist, from the command to the playlist listing every file;
// 0 when cmus cannot be run.
double CmusMilliseconds(const std::string& Tree, const std::string& Scratch) {
  if (!haveProgram("cmus") || !haveProgram("cmus-remote") || !TmuxSession::available()) return 0;
  const std::string home = Scratch + "/cmus";
  fs::remove_all(home);
  fs::create_directories(home);
  const std::string socket = home + "/socket";
  TmuxSession session;
  if (!session.start("exec env TERM=xterm-256color CMUS_HOME=" + home + " cmus --listen " +
                     socket)) {
    return 0;
  }
  const std::string remote = "cmus-remote --server " + socket + " ";
  if (!eventually([&] { return fs::exists(socket); })) return 0;
  const auto listed = [&] {
    const std::string list = shellOutput("timeout 10 " + remote + "-C 'save -p -' 2>/dev/null");
    return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
  };
  // cmus may stop at start-up on warnings about its other outputs until Enter is pressed.
  const bool answers = eventually([&] {
    if (shellOutput("timeout 2 " + remote + "-Q 2>/dev/null").find("status") == 0) return true;
    session.keys("Enter");
    return false;
  });
  if (!answers || listed() != 0) return 0;
  const double time = Milliseconds([&] {
    shellOutput(remote + "-P '" + Tree + "'");
    eventually([&] { return listed() >= FileCount; }, std::chrono::minutes(10),
               std::chrono::milliseconds(20));
  });
  const int count = listed();
  shellOutput(remote + "-C quit");
  if (count < FileCount) {
    std::printf("  cmus listed %d of %d files\n", count, FileCount);
    return 0;
  }
  return time;
}

// Empties the kernel's page cache (needs root); false when it cannot.
bool DropPageCache() {
  ::sync();
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  drop.flush();
  return static_cast<bool>(drop);
}

// One add and one open-only loop, each right after the page cache was emptied.
void BenchColdCache(FMOD_SYSTEM* System, const std::vector<std::string>& Files,
                    std::vector<TPluginPanelItem>& Items) {
  if (!DropPageCache()) {
    std::printf("  cold cache: not measured (the page cache cannot be dropped without root)\n");
    return;
  }
  ClearPlaylist();
  const double put =
      Milliseconds([&] { PutFiles(PLUGIN_HANDLE, Items.data(), FolderCount, 0, 0); });
  DropPageCache();
  const double loop = Milliseconds([&] { OpenOnlyLoop(System, Files); });
  std::printf("  cold cache: PutFiles %.0f ms (%.0f files/s); open-only loop %.0f ms; ratio %.2f\n",
              put, Files.size() / put * 1000, loop, put / loop);
  WarmPageCache(Files);
}

void BenchAdd(const std::string& Scratch) {
  const std::string tree = MakeTree();
  if (tree.empty()) {
    std::printf("adding a tree: skipped (sox or ffmpeg failed)\n");
    return;
  }
  const std::vector<std::string> files = MusicFiles(tree);
  WarmPageCache(files);
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
  }
  std::vector<TPluginPanelItem> items = FolderItems();
  fs::current_path(tree);
  const double put =
      Median(ClearPlaylist, [&] { PutFiles(PLUGIN_HANDLE, items.data(), FolderCount, 0, 0); });
  const std::size_t timed = EntriesWithLength();
  const double openOnly = Median([] {}, [&] { OpenOnlyLoop(system, files); });
  std::printf(
      "PutFiles of %d folders, %zu files (warm cache): %.0f ms, %.0f files/s (goal >= "
      "5000), %zu with a length\n",
      FolderCount, files.size(), put, files.size() / put * 1000, timed);
  std::printf("  sound library open-only loop, one thread: %.0f ms (%.0f files/s); ratio %.2f\n",
              openOnly, files.size() / openOnly * 1000, put / openOnly);
  BenchColdCache(system, files, items);
  std::fflush(stdout);
  std::vector<double> cmus;
  for (int round = 0; round < Rounds; ++round) {
    if (const double time = CmusMilliseconds(tree, Scratch); time > 0) cmus.push_back(time);
  }
  if (cmus.empty()) {
    std::printf("  cmus: not measured (not installed, or it did not list every file)\n");
    return;
  }
  std::sort(cmus.begin(), cmus.end());
  const double median = cmus[cmus.size() / 2];
  std::printf("  cmus adding the same tree: %.0f ms (%.0f files/s); ratio %.2f (goal <= 0.5)\n",
              median, files.size() / median * 1000, put / median);
}

}  // namespace

int main() {
  const std::string start = fs::current_path().string();
  TestEnvironment env;  // a registry file and state folder of our own, null audio output
  env.WriteDword("TraceEnabled", 0);
  FakeHost host;
  SetStartupInfo(&host.Info());
  BenchAdd(env.Folder());
  fs::current_path(start);
  ExitFAR();
  return 0;
}
