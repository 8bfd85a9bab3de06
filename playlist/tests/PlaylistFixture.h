// PlaylistFixture.h: the plugin in the fake host, with helpers to set and read the playlist
// and to look at its registry key.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "PluginFixture.h"
#include "SoundLibrary.h"
#include "playback/Player.h"
#include "playback/PlayerTesting.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistMessages.h"
#include "registry/registry.h"

inline constexpr const char* PlaylistKeyPath = "\\Software\\Far\\Plugins\\Lirovanto\\Playlist";

inline bool operator==(const TPlaylistEntry& a, const TPlaylistEntry& b) {
  return a.Path == b.Path && a.FileName == b.FileName && a.Desc == b.Desc && a.Time == b.Time;
}

inline void PrintTo(const TPlaylistEntry& e, std::ostream* os) {
  *os << "{" << testing::PrintToString(e.Path) << ", " << testing::PrintToString(e.FileName) << ", "
      << testing::PrintToString(e.Desc) << ", " << e.Time << "}";
}

// An entry of folder /music/ named Name, titled "Title of Name".
inline TPlaylistEntry MusicEntry(const std::string& Name, std::uint32_t Time = 1000) {
  return {"/music/", Name, "Title of " + Name, Time};
}

inline std::vector<TPlaylistEntry> MusicEntries(int Count, const std::string& Prefix = "T") {
  std::vector<TPlaylistEntry> entries;
  for (int i = 1; i <= Count; ++i) entries.push_back(MusicEntry(Prefix + std::to_string(i)));
  return entries;
}

inline void SetPlaylist(std::vector<TPlaylistEntry> Entries, std::int32_t Index = -1) {
  std::lock_guard lock(PlayerLock);
  Playlist = std::move(Entries);
  PlaylistIndex = Index;
}

inline std::vector<TPlaylistEntry> CurrentPlaylist() {
  std::lock_guard lock(PlayerLock);
  return Playlist;
}

inline std::int32_t CurrentIndex() {
  std::lock_guard lock(PlayerLock);
  return PlaylistIndex;
}

inline std::vector<std::string> FileNames(const std::vector<TPlaylistEntry>& Entries) {
  std::vector<std::string> names;
  for (const TPlaylistEntry& entry : Entries) names.push_back(entry.FileName);
  return names;
}

// The playlist key's values as "text" or "#number", by name; empty when the key is missing.
inline std::map<std::string, std::string> StoredValues() {
  namespace reg = lirovanto::registry;
  std::map<std::string, std::string> values;
  reg::Key key;
  if (reg::Key::open_for_reading(PlaylistKeyPath, key) != reg::Status::ok) return values;
  std::vector<reg::Value> list;
  EXPECT_EQ(key.list_values(list), reg::Status::ok) << key.error();
  for (const reg::Value& value : list) {
    values[value.name] =
        value.type == reg::ValueType::string ? value.text : "#" + std::to_string(value.number);
  }
  return values;
}

// Writes values into the playlist key by hand: a text, or a number when it starts with '#'.
inline void WriteStoredValues(const std::map<std::string, std::string>& Values) {
  namespace reg = lirovanto::registry;
  reg::Key key;
  ASSERT_EQ(reg::Key::open_for_writing(PlaylistKeyPath, key), reg::Status::ok) << key.error();
  for (const auto& [name, value] : Values) {
    if (!value.empty() && value[0] == '#') {
      key.write_dword(name, static_cast<std::uint32_t>(std::stoul(value.substr(1))));
    } else {
      key.write_string(name, value);
    }
  }
  ASSERT_EQ(key.close(), reg::Status::ok) << key.error();
}

// The four values of group ItemNo as SavePlaylist writes them.
inline std::map<std::string, std::string> StoredGroup(int ItemNo, const TPlaylistEntry& Entry) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%4d ", ItemNo);
  const std::string p = prefix;
  return {{p + "Path", Entry.Path},
          {p + "FileName", Entry.FileName},
          {p + "Desc", Entry.Desc},
          {p + "Time", "#" + std::to_string(Entry.Time)}};
}

// Texts of the frame's messages and the playlist's own (those of other pieces empty).
inline std::vector<std::string> PlaylistFixtureMessages() {
  std::vector<std::string> texts = PluginFixtureMessages();
  texts.push_back("Cannot save the playlist");
  texts.push_back("Cannot read the stored playlist");
  texts.push_back("Changes will not be saved");
  texts.insert(texts.end(),
               {"Thread died", "Output lost", "Output back", "%1 added", "%1 twice",
                "%1 not read: %2", "%1 folders unread: %2", "%1 missing: %2", "%1 addresses: %2"});
  texts.resize(MsgNotMusic);
  texts.insert(texts.end(), {"%1 not {music|music all}: %2", "%1 too deep: %2"});
  return texts;
}

// A box that does not wait (no buttons): the progress of an add.
inline bool IsProgressBox(const FakeHost::TMessageCall& Box) {
  return Box.ButtonsNumber == 0 && (Box.Flags & FMSG_MB_OK) == 0;
}

class PlaylistFixture : public PluginFixture {
 protected:
  // The lines of every message box shown so far, for failure messages.
  std::string BoxTexts() const {
    std::string texts;
    for (const auto& box : Host.MessageCalls()) {
      for (const std::string& line : box.Lines) texts += line + " | ";
      texts += "\n";
    }
    return texts;
  }

  // The boxes shown so far that wait for the user: without the progress boxes of an add that
  // took long (on a busy machine even a small one may).
  std::vector<FakeHost::TMessageCall> WaitingBoxes() const {
    std::vector<FakeHost::TMessageCall> boxes = Host.MessageCalls();
    std::erase_if(boxes, IsProgressBox);
    return boxes;
  }

  PlaylistFixture() : PluginFixture(false) {
    PlayerTestUseApi(SoundLibraryApi());
    Host.SetMessages(PlaylistFixtureMessages());
    Start();
    Host.ClearCalls();
  }
};
