// MprisPlayer.h: the player as the D-Bus media player server (mpris/Server.h) sees it: its
// state read and its requests carried out through the engine's operations.
#pragma once

#include <string>

#include "mpris/Player.h"
#include "playlist/TrackInfo.h"

// Runs on the server's thread only. It reaches the player through the engine's operations and
// short steps under PlayerLock, and holds no lock while calling anything.
class TMprisPlayer : public lirovanto::mpris::Player {
 public:
  lirovanto::mpris::State state() override;
  void playPause() override;
  void play() override;
  void pause() override;
  void stop() override;
  void next() override;
  void previous() override;
  void seekBy(std::int64_t OffsetUs) override;
  void setVolume(double Volume) override;
  void setLoop(lirovanto::mpris::Loop Loop) override;
  void setShuffle(bool Shuffle) override;

 private:
  // The tags of the file last asked for, and the address of its cover: read again only when
  // the track changes.
  const TTrackTags& TagsOf(FMOD_SYSTEM* System, const std::string& FullName);

  std::string TagsFile_;
  TTrackTags Tags_;
  std::string CoverAddress_;
};

// An absolute path as a file:// address, each byte outside the unreserved ones and '/'
// percent-encoded.
std::string FileAddress(const std::string& Path);
