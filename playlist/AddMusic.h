// AddMusic.h: what copying items onto the playlist brings. A file the user chose comes in as
// it is, even one that cannot play; a folder brings the music inside it, and a playlist file
// the files it lists. Reading titles and lengths runs on several threads; nothing here
// touches the playlist itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fmod.h"
#include "plugin/core/Messages.h"
#include "plugin/core/PlayerState.h"

// One item copied onto the playlist: a name in the source folder.
struct TAddItem {
  std::string Name;
  bool Folder = false;
};

// How far an add has come, for a progress display.
struct TAddProgress {
  std::size_t Looked = 0;  // files looked at
  std::size_t Read = 0;    // files whose title and length are read
  std::size_t Total = 0;   // files to read, once the walk is done; 0 before
  std::string Folder;      // the folder being walked, "" once the walk is done
};

// Called now and then while an add goes on, by one of its threads at a time; returns false to
// stop the add. While it does not return, the add waits.
using TAddGoing = std::function<bool(const TAddProgress& Progress)>;

struct TAddOutcome {
  std::vector<TPlaylistEntry> Entries;     // what joins the playlist, in order
  std::vector<std::string> NotRead;        // files found, listed or named that cannot play
  std::vector<std::string> NotMusic;       // files in folders that are not audio (covers, notes)
  std::vector<std::string> FoldersUnread;  // folders that could not be listed
  std::vector<std::string> Missing;        // entries of playlist files naming no file
  std::vector<std::string> Addresses;      // network addresses in playlist files
  std::vector<std::string> TooDeep;        // playlist files nested too deeply to be read
  std::size_t Duplicates = 0;              // entries already in the list (set by the caller)
  bool Expanded = false;                   // a folder or a playlist file was among the items
  bool Stopped = false;                    // told to stop: Entries holds what was read so far
};

// Collects the music Items name in Folder (ending in '/'). With a null System nothing can be
// opened: files found in folders are then taken by their names alone.
TAddOutcome CollectMusic(FMOD_SYSTEM* System, const std::string& Folder,
                         const std::vector<TAddItem>& Items, const TAddGoing& Going = {});

// How many of Added name a file that Existing, or an earlier entry of Added, names already.
std::size_t CountDuplicates(const std::vector<TPlaylistEntry>& Existing,
                            const std::vector<TPlaylistEntry>& Added);

// The text of Message with "%1" replaced by First and "%2" by Second.
std::string FilledMsg(TFarMsg Message, std::string_view First, std::string_view Second = {});

// Called on a reading thread before each file of an add is read, with the file's number in the
// add. Tests hold or slow reading with it. Unset, LIROVANTO_ADD_PACE_MS=N in the environment
// makes each file wait N ms (for tests of the whole program); otherwise nothing waits.
using TAddReadHook = std::function<void(std::size_t FileNo)>;
void SetAddReadHook(TAddReadHook Hook);

// How many things the add left out, of every kind.
std::size_t LeftOutCount(const TAddOutcome& Outcome);

// The summary of an add for the user, one line per kind of thing; "" when a plain add of
// chosen files went as asked.
std::string AddSummaryText(const TAddOutcome& Outcome);
