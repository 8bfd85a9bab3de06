// PlaylistStorage.cpp: SavePlaylist and LoadPlaylist, the playlist's form in the registry.
//
// The key \Software\Far\Plugins\Lirovanto\Playlist holds one group of four values per entry i:
// "%4d Path", "%4d FileName", "%4d Desc" (strings) and "%4d Time" (a number of milliseconds).
// A stored list ends at the first index whose group is incomplete. A save writes through one
// key, which is one registry transaction: the stored list is the old one or the new one, never
// a mix. A stored list that could not be read is never saved over: after a failed load every
// save is skipped until a load succeeds. Neither function throws, and neither holds PlayerLock
// while it uses the registry or the host.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "playlist/Playlist.h"
#include "playlist/PlaylistMessages.h"
#include "playlist/TrackInfo.h"
#include "plugin/core/BoxCatcher.h"
#include "plugin/core/StartupInfo.h"
#include "registry/registry.h"
#include "trace/Trace.h"

namespace {

namespace reg = lirovanto::registry;

constexpr const char* PlaylistKey = "\\Software\\Far\\Plugins\\Lirovanto\\Playlist";

enum TField { fPath, fFileName, fDesc, fTime };
constexpr const char* FieldNames[4] = {"Path", "FileName", "Desc", "Time"};

// The name of one value of group ItemNo ("%4d Path" and so on), in a buffer of its own: no
// allocation.
struct TValueName {
  char Text[40];
  TValueName(std::size_t ItemNo, TField Field) noexcept {
    std::snprintf(Text, sizeof Text, "%4d %s", static_cast<int>(ItemNo), FieldNames[Field]);
  }
};

void Note(const std::string& Text) { TraceLog(Text, trDebugNoHeader, "", 128); }

// Writes Entries and removes the complete groups that follow them. Between opening and closing
// the key nothing may throw: the key's destructor would commit a half-written list.
reg::Status WriteGroups(reg::Key& Key, const std::vector<TPlaylistEntry>& Entries) noexcept {
  for (std::size_t ItemNo = 0; ItemNo < Entries.size(); ++ItemNo) {
    const TPlaylistEntry& entry = Entries[ItemNo];
    reg::Status status = Key.write_string(TValueName(ItemNo, fPath).Text, entry.Path);
    if (status == reg::Status::ok) {
      status = Key.write_string(TValueName(ItemNo, fFileName).Text, entry.FileName);
    }
    if (status == reg::Status::ok) {
      status = Key.write_string(TValueName(ItemNo, fDesc).Text, entry.Desc);
    }
    if (status == reg::Status::ok) {
      status = Key.write_dword(TValueName(ItemNo, fTime).Text, entry.Time);
    }
    if (status != reg::Status::ok) return status;
  }
  for (std::size_t ItemNo = Entries.size();; ++ItemNo) {
    for (const TField field : {fPath, fFileName, fDesc, fTime}) {
      const reg::Status status = Key.find_value(TValueName(ItemNo, field).Text);
      if (status == reg::Status::not_found) return reg::Status::ok;
      if (status != reg::Status::ok) return status;
    }
    for (const TField field : {fPath, fFileName, fDesc, fTime}) {
      const reg::Status status = Key.delete_value(TValueName(ItemNo, field).Text);
      if (status != reg::Status::ok) return status;
    }
  }
}

// Makes Entries fit for the registry, which refuses a NUL byte in a string: an entry whose
// path or file name holds one names no file and is left out (noted in the trace), a NUL in a
// title becomes a space. One such entry never stops the save of the others.
void MakeStorable(std::vector<TPlaylistEntry>& Entries) {
  const auto holdsNul = [](const std::string& Text) {
    return Text.find('\0') != std::string::npos;
  };
  const auto unstorable = [&](const TPlaylistEntry& Entry) {
    return holdsNul(Entry.Path) || holdsNul(Entry.FileName);
  };
  if (const auto left = std::count_if(Entries.begin(), Entries.end(), unstorable); left > 0) {
    Note("Playlist saved without " + std::to_string(left) + " entries whose names hold a NUL byte");
    std::erase_if(Entries, unstorable);
  }
  for (TPlaylistEntry& entry : Entries) {
    if (holdsNul(entry.Desc)) std::replace(entry.Desc.begin(), entry.Desc.end(), '\0', ' ');
  }
}

// Stores Entries; "" on success, else why it failed (then nothing was stored).
std::string StoreEntries(const std::vector<TPlaylistEntry>& Entries) {
  reg::Key key;
  if (reg::Key::open_for_writing(PlaylistKey, key) != reg::Status::ok) return key.error();
  WriteGroups(key, Entries);  // a failed call spoils the transaction: close() reports it
  if (key.close() != reg::Status::ok) return key.error();
  return "";
}

// A message's text, or Fallback when the language file has none.
std::string MessageText(TFarMsg MsgId, const char* Fallback) {
  const char* message = GetMsg(MsgId);
  return *message != '\0' ? message : Fallback;
}

// A warning box: the long title, Lines, each on a line of its own.
void ShowWarning(std::initializer_list<std::string> Lines) {
  const auto show = [lines = std::vector<std::string>(Lines)] {
    if (StartupInfo.Message == nullptr) return;
    std::string text = LongTitleText();
    for (const std::string& line : lines) {
      text += '\n';
      text += line;
    }
    StartupInfo.Message(StartupInfo.ModuleNumber, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK,
                        "Playlist", reinterpret_cast<const char* const*>(text.c_str()), 0, 0);
  };
  if (!CatchBox(show, Lines)) show();
}

void ShowSaveFailure(const std::string& Reason) {
  ShowWarning({MessageText(MsgErrCantSave, "The playlist could not be saved."), Reason});
}

void ShowLoadFailure(const std::string& Reason) {
  ShowWarning({MessageText(MsgErrCantLoad, "The stored playlist could not be read."), Reason,
               MessageText(MsgErrNotSaving,
                           "Changes to the playlist will not be saved until it can be read.")});
}

// Reads one string value of group ItemNo into Out. A value of the wrong type is repaired to
// Repair (noted in the trace). False when the group ends here; Failure is set on a storage
// error.
bool ReadText(const reg::Key& Key, std::size_t ItemNo, TField Field, std::string& Out,
              const std::string& Repair, std::string& Failure) {
  const TValueName name(ItemNo, Field);
  switch (Key.read_string(name.Text, Out)) {
    case reg::Status::ok: return true;
    case reg::Status::wrong_type:
      Note(std::string("Playlist value \"") + name.Text + "\" is not a string; taken as \"" +
           Repair + "\"");
      Out = Repair;
      return true;
    case reg::Status::not_found: return false;
    case reg::Status::failed: break;
  }
  Failure = Key.error();
  return false;
}

bool ReadTime(const reg::Key& Key, std::size_t ItemNo, std::uint32_t& Out, std::string& Failure) {
  const TValueName name(ItemNo, fTime);
  switch (Key.read_dword(name.Text, Out)) {
    case reg::Status::ok:
      // The stored form is a signed 32-bit number: a negative length means none was read.
      if (Out > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        Note(std::string("Playlist value \"") + name.Text + "\" is negative; taken as 0");
        Out = 0;
      }
      return true;
    case reg::Status::wrong_type:
      Note(std::string("Playlist value \"") + name.Text + "\" is not a number; taken as 0");
      Out = 0;
      return true;
    case reg::Status::not_found: return false;
    case reg::Status::failed: break;
  }
  Failure = Key.error();
  return false;
}

// Reads the stored list into Entries. False on a storage error, with the reason in Failure.
bool ReadEntries(std::vector<TPlaylistEntry>& Entries, std::string& Failure) {
  reg::Key key;
  switch (reg::Key::open_for_reading(PlaylistKey, key)) {
    case reg::Status::ok: break;
    case reg::Status::not_found: return true;  // nothing stored yet
    default: Failure = key.error(); return false;
  }
  for (std::size_t ItemNo = 0;; ++ItemNo) {
    TPlaylistEntry entry{};
    if (!ReadText(key, ItemNo, fPath, entry.Path, "", Failure) ||
        !ReadText(key, ItemNo, fFileName, entry.FileName, "", Failure) ||
        !ReadText(key, ItemNo, fDesc, entry.Desc, entry.FileName, Failure) ||
        !ReadTime(key, ItemNo, entry.Time, Failure)) {
      break;
    }
    entry.Desc = CutTitle(std::move(entry.Desc));  // a list stored before titles were cut
    Entries.push_back(std::move(entry));
  }
  // A damaged page makes values look absent: the list must not end there unnoticed.
  if (Failure.empty() && key.verify() != reg::Status::ok) Failure = key.error();
  key.close();
  return Failure.empty();
}

}  // namespace

std::atomic<bool> StoredPlaylistUnread{false};

// Held by each writer of the stored list from its copy of Playlist to the end of its write, so
// that writes from several threads (the host's, the remote's, the monitor's) land in the order
// of their copies: a later list is never overwritten by an earlier one. Taken before
// PlayerLock, never while holding it.
namespace {
std::mutex SaveLock;
}  // namespace

void SavePlaylist() {
  try {
    TraceLog("", trFunctionEnter, "SavePlaylist", 128);
    if (StoredPlaylistUnread) {
      Note("Playlist not saved: the stored list could not be read, and it stays as it is");
      TraceLog("", trFunctionLeave, "SavePlaylist", 128);
      return;
    }
    std::string failure;
    try {
      std::lock_guard saving(SaveLock);
      std::vector<TPlaylistEntry> entries;
      {
        std::lock_guard lock(PlayerLock);
        entries = Playlist;
      }
      MakeStorable(entries);
      failure = StoreEntries(entries);
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
    if (!failure.empty()) {
      Note("Playlist not saved: " + failure);
      ShowSaveFailure(failure);
    }
    TraceLog("", trFunctionLeave, "SavePlaylist", 128);
  } catch (...) {}
}

void LoadPlaylist() {
  try {
    TraceLog("", trFunctionEnter, "LoadPlaylist", 128);
    std::vector<TPlaylistEntry> entries;
    std::string failure;
    if (ReadEntries(entries, failure)) {
      StoredPlaylistUnread = false;
      std::lock_guard lock(PlayerLock);
      Playlist.swap(entries);  // the old list is freed below, outside the lock
    } else {
      // The list in memory stays, and no save replaces the stored one until a load succeeds.
      StoredPlaylistUnread = true;
      Note("Playlist not loaded, the list in memory stays and is not saved: " + failure);
      ShowLoadFailure(failure);
    }
    TraceLog("", trFunctionLeave, "LoadPlaylist", 128);
  } catch (...) {}
}

void StoreEntryTime(std::size_t Index, const std::string& FullName, std::uint32_t Time) {
  try {
    if (StoredPlaylistUnread) return;
    std::lock_guard saving(SaveLock);
    reg::Key key;
    if (reg::Key::open_for_writing(PlaylistKey, key) != reg::Status::ok) {
      Note("Length not saved: " + key.error());
      return;
    }
    std::string path, fileName;
    if (key.read_string(TValueName(Index, fPath).Text, path) == reg::Status::ok &&
        key.read_string(TValueName(Index, fFileName).Text, fileName) == reg::Status::ok &&
        path + fileName == FullName) {
      key.write_dword(TValueName(Index, fTime).Text, Time);
    }
    if (key.close() != reg::Status::ok) Note("Length not saved: " + key.error());
  } catch (...) {}
}
