// Player.h: what the D-Bus media player server (Server.h) sees of a player: its state in one
// copy and the requests it carries out. The server calls these on its own thread only. A
// request the player could not carry out throws std::runtime_error with the reason, which the
// bus's caller gets as the call's error; none of them waits for the user.
#pragma once

#include <cstdint>
#include <string>

namespace lirovanto::mpris {

enum class Playback { Stopped, Playing, Paused };
enum class Loop { None, Track, Playlist };

// The current track; an empty id means none.
struct Track {
  std::string id;  // an object path, unique for each entry of the list
  std::string title;
  std::string artist;  // empty when unknown
  std::string url;
  std::int64_t lengthUs = 0;
  std::string album;             // empty when unknown
  std::int32_t trackNumber = 0;  // 0 when unknown
  std::string artUrl;            // a file:// address of the cover; empty for none

  bool operator==(const Track&) const = default;
};

struct State {
  Playback playback = Playback::Stopped;
  std::int64_t positionUs = 0;
  Track track;
  double volume = 0;  // 0.0 to 1.0
  Loop loop = Loop::Playlist;
  bool shuffle = false;
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
};

class Player {
 public:
  virtual ~Player() = default;

  virtual State state() = 0;
  virtual void playPause() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void next() = 0;
  virtual void previous() = 0;
  // Moves the position of the current track by offsetUs (negative: back).
  virtual void seekBy(std::int64_t offsetUs) = 0;
  virtual void setVolume(double volume) = 0;  // 0.0 to 1.0
  // A player whose modes exclude each other (shuffle and a loop status) may change the other
  // one too; the change is announced like any other.
  virtual void setLoop(Loop loop) = 0;
  virtual void setShuffle(bool shuffle) = 0;
};

}  // namespace lirovanto::mpris
