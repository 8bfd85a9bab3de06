// MprisPlayer.cpp: the engine's state and operations in the terms of the media player
// interfaces: microseconds, a volume of 0.0 to 1.0, tracks named by object paths.
#include "plugin/MprisPlayer.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "playback/Player.h"
#include "playback/PlayerControl.h"
#include "plugin/CoverArt.h"
#include "plugin/OutsideRequest.h"
#include "plugin/core/PlayerState.h"

namespace {

using lirovanto::mpris::Playback;

// The current entry, copied in one step with what goes with it.
struct TCurrentEntry {
  std::int32_t Index = -1;
  std::size_t Count = 0;
  std::optional<TPlaylistEntry> Entry;
  FMOD_SYSTEM* System = nullptr;
};

TCurrentEntry CurrentEntry() {
  std::lock_guard lock(PlayerLock);
  TCurrentEntry current{PlaylistIndex, Playlist.size(), std::nullopt, FmodSystem};
  if (current.Index >= 0 && static_cast<std::size_t>(current.Index) < current.Count)
    current.Entry = Playlist[static_cast<std::size_t>(current.Index)];
  return current;
}

Playback PlaybackOf(TPlayerState State) {
  switch (State) {
    case TPlayerState::Sounding: return Playback::Playing;
    case TPlayerState::Paused: return Playback::Paused;
    case TPlayerState::Stopped: break;
  }
  return Playback::Stopped;
}

constexpr double VolumeScale = 100.0;

// The playback modes as a loop status and a shuffle switch: shuffle goes round the list too.
lirovanto::mpris::Loop LoopOf(TPlayMode Mode) {
  switch (Mode) {
    case TPlayMode::RepeatOne: return lirovanto::mpris::Loop::Track;
    case TPlayMode::PlayOnce: return lirovanto::mpris::Loop::None;
    case TPlayMode::RepeatAll:
    case TPlayMode::Shuffle: break;
  }
  return lirovanto::mpris::Loop::Playlist;
}

TPlayMode ModeOf(lirovanto::mpris::Loop Loop) {
  switch (Loop) {
    case lirovanto::mpris::Loop::Track: return TPlayMode::RepeatOne;
    case lirovanto::mpris::Loop::None: return TPlayMode::PlayOnce;
    case lirovanto::mpris::Loop::Playlist: break;
  }
  return TPlayMode::RepeatAll;
}

// Carries out a request of the bus's caller. What a box would have told the user at the
// terminal is thrown instead, and the caller gets it as the call's error.
void Answer(const std::function<void()>& Action) {
  TOutsideRequest request;
  Action();
  if (std::string refused = request.Finish(); !refused.empty()) throw std::runtime_error(refused);
}

}  // namespace

std::string FileAddress(const std::string& Path) {
  constexpr char Hex[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (const char c : Path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letterOrDigit || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      address += c;
    } else {
      address += {'%', Hex[byte >> 4], Hex[byte & 0xF]};
    }
  }
  return address;
}

const TTrackTags& TMprisPlayer::TagsOf(FMOD_SYSTEM* System, const std::string& FullName) {
  if (FullName != TagsFile_) {
    Tags_ = ReadTrackTags(System, FullName);
    const std::string cover = CoverOf(FullName, Tags_);
    CoverAddress_ = cover.empty() ? "" : FileAddress(cover);
    Tags_.Picture = std::string();  // written to its file: no need to keep it
    TagsFile_ = FullName;
  }
  return Tags_;
}

lirovanto::mpris::State TMprisPlayer::state() {
  TOutsideRequest request;  // a look at the state never waits for the user either
  const TCurrentEntry current = CurrentEntry();
  const TPlayerStatus status = PlayerGetStatus();
  lirovanto::mpris::State state;
  state.playback = PlaybackOf(status.State);
  state.positionUs = std::int64_t{status.PositionMs} * 1000;
  state.volume = status.Volume / VolumeScale;
  const TPlayMode mode = PlayerGetMode();
  state.loop = LoopOf(mode);
  state.shuffle = mode == TPlayMode::Shuffle;
  state.canPlay = state.canGoNext = state.canGoPrevious = current.Count > 0;
  state.canPause = state.canSeek = status.State != TPlayerState::Stopped;
  if (current.Entry) {
    const std::string fullName = current.Entry->Path + current.Entry->FileName;
    const TTrackTags& tags = TagsOf(current.System, fullName);
    const std::uint32_t lengthMs =
        status.State != TPlayerState::Stopped ? status.LengthMs : current.Entry->Time;
    state.track = {"/lirovanto/track/" + std::to_string(current.Index + 1),
                   tags.Title.empty() ? current.Entry->Desc : tags.Title,
                   tags.Artist,
                   FileAddress(fullName),
                   std::int64_t{lengthMs} * 1000,
                   tags.Album,
                   static_cast<std::int32_t>(tags.TrackNumber),
                   CoverAddress_};
  }
  request.Finish();
  return state;
}

void TMprisPlayer::playPause() { Answer(PlayerTogglePlay); }

void TMprisPlayer::play() {
  Answer([] { PlayerResume(); });
}

void TMprisPlayer::pause() { Answer(PlayerPause); }

void TMprisPlayer::stop() { Answer(PlayerStop); }

void TMprisPlayer::next() { Answer(PlayerPlayNext); }

void TMprisPlayer::previous() { Answer(PlayerPlayPrev); }

void TMprisPlayer::seekBy(std::int64_t OffsetUs) {
  Answer([OffsetUs] { PlayerSeekBy(OffsetUs / 1000); });
}

void TMprisPlayer::setVolume(double Volume) {
  Answer([Volume] {
    const auto wanted = static_cast<std::int32_t>(std::lround(Volume * VolumeScale));
    PlayerChangeVolume(wanted - PlayerGetVolume());
  });
}

void TMprisPlayer::setLoop(lirovanto::mpris::Loop Loop) {
  Answer([Loop] { PlayerSetMode(ModeOf(Loop)); });
}

// Shuffle off leaves the shuffle for repeat all, the loop status shown meanwhile.
void TMprisPlayer::setShuffle(bool Shuffle) {
  Answer([Shuffle] {
    if (Shuffle) {
      PlayerSetMode(TPlayMode::Shuffle);
    } else if (PlayerGetMode() == TPlayMode::Shuffle) {
      PlayerSetMode(TPlayMode::RepeatAll);
    }
  });
}
