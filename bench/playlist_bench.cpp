// playlist_bench.cpp: the playlist's costs, each beside a reference measured in the same run.
//
//   PutFiles of 1,000 real audio files (tags and length) against the sound library's own
//   open-only calls on the same files in a plain loop. Goal: under 3 s.
//   SavePlaylist plus LoadPlaylist of 10,000 entries against the same 40,000 values written and
//   read straight through the registry API. Goal: under 200 ms.
//   GetFindData plus FreeFindData of 10,000 entries against a plain copy of the list. Goal:
//   under 20 ms.
// The plugin runs inside the fake host with a registry file of its own; the figures are the
// median of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "Plugin.h"
#include "TestEnvironment.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "plugin/core/FmodLibrary.h"
#include "registry/registry.h"
#include "testsupport/AudioFiles.h"

namespace reg = lirovanto::registry;
using lirovanto::testsupport::encodeAudio;
using lirovanto::testsupport::makeTone;
using lirovanto::testsupport::tagArguments;

namespace {

constexpr int FileCount = 1000;
// Indices run from 0 to 9999, so the highest one still fits the four-character number field that
// starts each value name in BenchSaveLoad.
constexpr int EntryCount = 10000;

// Timed on the steady clock, so a change of the system time during a round cannot distort the
// figure.
double Milliseconds(const std::function<void()>& Work) {
  const auto start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Prepare runs before the clock starts, so resetting state costs nothing in the result. The middle
// of the sorted times is returned, which keeps one slow round from shifting it: with 5 rounds that
// is index 2, the third fastest. Rounds must be at least 1, since an empty list has no middle; an
// even count gives the upper of the two middle times.
double Median(int Rounds, const std::function<void()>& Prepare, const std::function<void()>& Work) {
  std::vector<double> times;
  for (int round = 0; round < Rounds; ++round) {
    Prepare();
    times.push_back(Milliseconds(Work));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Entries comes by value, so a caller's list is copied before PlayerLock is taken; under the lock
// it is only moved into place.
void SetPlaylist(std::vector<TPlaylistEntry> Entries) {
  std::lock_guard lock(PlayerLock);
  Playlist = std::move(Entries);
}

// The same list on every call, so runs can be compared. Entry 100, for example, lies in "Artist
// 3/Album 9/" as "1 - Some Track Title 100.mp3" with a time of 180100. The index in the title
// keeps file names distinct although artists, albums and track numbers repeat.
std::vector<TPlaylistEntry> BigPlaylist() {
  std::vector<TPlaylistEntry> entries;
  for (int i = 0; i < EntryCount; ++i) {
    entries.push_back(
        {"/home/user/Music/Artist " + std::to_string(i % 97) + "/Album " + std::to_string(i % 13) +
             "/",
         std::to_string(i % 20 + 1) + " - Some Track Title " + std::to_string(i) + ".mp3",
         "Artist " + std::to_string(i % 97) + " - Some Track Title " + std::to_string(i),
         static_cast<std::uint32_t>(180000 + i)});
  }
  return entries;
}

// 1,000 files in Folder: four tagged sources (MP3, FLAC, Ogg Vorbis, WAV) copied in turn.
std::vector<std::string> MakeAudioFiles(const std::string& Folder) {
  const std::string tone = Folder + "/tone.wav";
  if (!makeTone(tone, {30, "440", 0.3})) return {};
  const char* formats[] = {"mp3", "flac", "ogg", "wav"};
  for (const char* format : formats) {
    if (!encodeAudio(tone, Folder + "/source." + format,
                     tagArguments("Some Artist", "Some Title"))) {
      // An empty list stands for failure; BenchPutFiles then skips its measurement.
      return {};
    }
  }
  std::vector<std::string> names;
  // The formats alternate, 250 files of each: track 5 is a copy of the FLAC source, as 5 % 4 is 1.
  for (int i = 0; i < FileCount; ++i) {
    const std::string format = formats[i % 4];
    const std::string name = "track " + std::to_string(i) + "." + format;
    std::filesystem::copy_file(Folder + "/source." + format, Folder + "/" + name);
    names.push_back(name);
  }
  // Bare names without the folder, because they become the panel items' file names; the reference
  // loop puts the folder in front itself.
  return names;
}

void BenchPutFiles(const std::string& Folder) {
  const std::vector<std::string> names = MakeAudioFiles(Folder);
  if (names.empty()) {
    std::printf("PutFiles: skipped (sox or ffmpeg failed)\n");
    return;
  }
  std::vector<TPluginPanelItem> items(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The extra byte copies the terminating zero. The longest name, such as "track 997.flac",
    // takes 15 bytes with it.
    std::memcpy(items[i].FindData.cFileName, names[i].c_str(), names[i].size() + 1);
  }
  FMOD_SYSTEM* system = nullptr;
  {
    // The lock covers only the reading of the pointer. The reference loop then opens its sounds in
    // the plugin's own sound system.
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
  }
  const auto openOnly = [&] {
    for (const std::string& name : names) {
      // Reset for each file, so that a failed open cannot lead to a second release of the previous
      // sound.
      FMOD_SOUND* sound = nullptr;
      Fmod().FMOD_System_CreateSound(system, (Folder + "/" + name).c_str(), FMOD_TAGS_AND_LENGTH,
                                     nullptr, &sound);
      FMOD_TAG tag{};
      Fmod().FMOD_Sound_GetTag(sound, "ARTIST", 0, &tag);
      Fmod().FMOD_Sound_GetTag(sound, "TITLE", 0, &tag);
      std::uint32_t length = 0;
      Fmod().FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
      if (sound != nullptr) Fmod().FMOD_Sound_Release(sound);
    }
  };
  // The panel items hold bare names, so the folder with the files has to be the current one before
  // PutFiles runs. main restores the old one.
  std::filesystem::current_path(Folder);
  const double reference = Median(
      3, [] {}, openOnly);
  // The list is emptied before each round, outside the timing, so each PutFiles starts from the
  // same state. The last round's entries stay for the count below.
  const double put = Median(
      3, [] { SetPlaylist({}); },
      [&] { PutFiles(PLUGIN_HANDLE, items.data(), static_cast<int32_t>(items.size()), 0, 0); });
  std::size_t timed = 0;
  {
    std::lock_guard lock(PlayerLock);
    // A count below FileCount shows that some entries got no length, which puts the time beside it
    // in doubt.
    for (const TPlaylistEntry& entry : Playlist) timed += entry.Time > 0 ? 1 : 0;
  }
  std::printf("PutFiles of %d files: %.0f ms (goal < 3000 ms), %zu with a length\n", FileCount, put,
              timed);
  std::printf("  sound library open-only loop on the same files: %.0f ms; ratio %.2f\n", reference,
              put / reference);
}

void BenchSaveLoad() {
  const std::vector<TPlaylistEntry> entries = BigPlaylist();
  // Each round starts with the full list again, whatever the previous load left in it; copying it
  // is not timed.
  const double ours = Median(
      5, [&] { SetPlaylist(entries); },
      [] {
        SavePlaylist();
        LoadPlaylist();
      });
  const auto direct = [&] {
    char name[32];
    {
      reg::Key key;
      reg::Key::open_for_writing("\\Software\\Far\\Plugins\\Lirovanto\\Playlist", key);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const int n = static_cast<int>(i);
        // The index is padded to four characters: entry 7 gives "   7 Path", entry 9999 gives
        // "9999 Path". The reading loop must build the same names to find the values.
        std::snprintf(name, sizeof name, "%4d Path", n);
        key.write_string(name, entries[i].Path);
        std::snprintf(name, sizeof name, "%4d FileName", n);
        key.write_string(name, entries[i].FileName);
        std::snprintf(name, sizeof name, "%4d Desc", n);
        key.write_string(name, entries[i].Desc);
        std::snprintf(name, sizeof name, "%4d Time", n);
        key.write_dword(name, entries[i].Time);
      }
      key.close();
    }
    reg::Key key;
    reg::Key::open_for_reading("\\Software\\Far\\Plugins\\Lirovanto\\Playlist", key);
    std::string text;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int n = static_cast<int>(i);
      std::snprintf(name, sizeof name, "%4d Path", n);
      key.read_string(name, text);
      std::snprintf(name, sizeof name, "%4d FileName", n);
      key.read_string(name, text);
      std::snprintf(name, sizeof name, "%4d Desc", n);
      key.read_string(name, text);
      std::snprintf(name, sizeof name, "%4d Time", n);
      key.read_dword(name, number);
    }
  };
  const double reference = Median(
      5, [] {}, direct);
  std::printf("SavePlaylist + LoadPlaylist of %d entries: %.1f ms (goal < 200 ms)\n", EntryCount,
              ours);
  std::printf("  the same values straight through the registry API: %.1f ms; ratio %.2f\n",
              reference, ours / reference);
}

void BenchFindData() {
  const std::vector<TPlaylistEntry> entries = BigPlaylist();
  // Set once for all rounds, since the timed work only lists the entries and frees the result.
  SetPlaylist(entries);
  const double ours = Median(
      9, [] {},
      [] {
        TPluginPanelItem* items = nullptr;
        int32_t count = 0;
        GetFindData(PLUGIN_HANDLE, &items, &count, 0);
        // Freeing is part of the timed work and takes the pointer and count that GetFindData
        // filled in.
        FreeFindData(PLUGIN_HANDLE, items, count);
      });
  const double reference = Median(
      9, [] {},
      [] {
        std::lock_guard lock(PlayerLock);
        // Declared after the lock, the copy is destroyed before the lock is released, so its
        // freeing is timed too, as FreeFindData is on the other side.
        std::vector<TPlaylistEntry> copy = Playlist;
      });
  std::printf("GetFindData + FreeFindData of %d entries: %.2f ms (goal < 20 ms)\n", EntryCount,
              ours);
  std::printf("  a plain copy of the list: %.2f ms; ratio %.2f\n", reference, ours / reference);
}

}  // namespace

int main() {
  const std::string start = std::filesystem::current_path().string();
  TestEnvironment env;  // a registry file and state folder of our own, null audio output
  // Written before SetStartupInfo, so the value is already in the registry when the plugin starts.
  env.WriteDword("TraceEnabled", 0);
  FakeHost host;
  SetStartupInfo(&host.Info());
  BenchSaveLoad();
  BenchFindData();
  // Runs last because it changes the current folder. The 10,000 entries left by BenchFindData
  // don't matter, as the list is emptied before each PutFiles round.
  BenchPutFiles(env.Folder());
  std::filesystem::current_path(start);
  // Called while env and host still exist, so the plugin shuts down before its host and registry
  // file go away.
  ExitFAR();
  return 0;
}
