// EngineTest.cpp: the playback engine's operations against the scripted sound library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PlaybackFixture.h"
#include "playback/StatusNotice.h"
#include "registry/registry.h"

namespace {

using EngineTest = PlaybackFixture;

// The expected calls are compared as exact text and in order, so a call that is added, dropped or
// moved in the start of a track fails many tests here at once.
const std::string Play1 = "System_CreateSound /music/t1.mp3 0x40";
// A track starts paused, takes the player's volume, then plays.
const std::string PlaySound = "System_PlaySound -1 1";
// The player's volume of 100 reaches the sound library as 1; a volume of 97 is passed as 0.97.
const std::string StartVolume = "Channel_SetVolume 1";
const std::string Unpause = "Channel_SetPaused 0";
// A start reads the track's own length once it sounds, for its entry.
const std::string LengthRead = "Sound_GetLength 1";

// An index outside the list is set to the first entry before the start: -1, -7 and 3 in a list of
// three all become 0, while 2, the last valid one, stays.
TEST_F(EngineTest, PlayRepairsTheIndexAndStartsTheEntry) {
  struct TCase {
    int Count;
    std::int32_t Index, Expected;
  };
  for (const TCase& c :
       {TCase{3, -1, 0}, TCase{3, 3, 0}, TCase{3, -7, 0}, TCase{3, 2, 2}, TCase{1, 0, 0}}) {
    SCOPED_TRACE(c.Index);
    // Stopping first releases the sound of the case before. Without it the recorded calls of the
    // next play would begin with Sound_Release.
    PlayerStop();
    SetPlaylist(c.Count, c.Index);
    FakeSound::ClearCalls();
    PlayerPlay(true);
    const std::string n = std::to_string(c.Expected + 1);
    EXPECT_EQ(Index(), c.Expected);
    EXPECT_EQ(Title(), "Track " + n);
    EXPECT_TRUE(IsPlaying());
    EXPECT_EQ(FakeSound::Calls(), (Calls{"System_CreateSound /music/t" + n + ".mp3 0x40", PlaySound,
                                         StartVolume, Unpause, LengthRead}));
  }
  EXPECT_TRUE(Host.MessageCalls().empty());
}

// A play over a sounding track stops it first, so the old sound is released before the new one is
// created, even for the same entry. The exact lists also show that Start leaves the call record
// and the trace empty.
TEST_F(EngineTest, PlayWritesStopRecordsAndReleasesThePreviousSound) {
  SetPlaylist(2);
  Start(0);
  // Kept because the player's own pointer moves on to the new sound; the fake is asked afterwards
  // whether this one still lives.
  FMOD_SOUND* first = Sound();
  PlayerPlay(true);
  EXPECT_FALSE(FakeSound::Live(first));
  EXPECT_EQ(FakeSound::Calls(),
            (Calls{"Sound_Release", Play1, PlaySound, StartVolume, Unpause, LengthRead}));
  // PlayerError traces successful results too. Its two pairs here stand for the creation and the
  // play of the sound (places PP1 and PP2); the other calls leave no report when they succeed.
  EXPECT_EQ(TraceCalls(), (Calls{"+PlayerStop", "-PlayerStop", "+PlayerError", "-PlayerError",
                                 "+PlayerError", "-PlayerError"}));
}

// With false, PlayerPlay on a stopped player takes over the title of the current entry and goes no
// further: no stop, no sound call and no trace record.
TEST_F(EngineTest, WithoutDoPlayWhileStoppedOnlyTheTitleChanges) {
  SetPlaylist(3, 1);
  PlayerPlay(false);
  EXPECT_EQ(Title(), "Track 2");
  EXPECT_FALSE(IsPlaying());
  EXPECT_TRUE(FakeSound::Calls().empty());
  EXPECT_TRUE(TraceCalls().empty());
}

TEST_F(EngineTest, EmptyPlaylistClearsTheTitleSilently) {
  SetPlaylist(2);
  Start(1);
  // The index 5 is left over from a longer list on purpose: with no entries there is nothing it
  // could point to, and it must come back as 0.
  SetPlaylist(0, 5);
  PlayerPlay(true);
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(Title(), "");
  EXPECT_TRUE(IsPlaying());  // nothing else changes: the old track plays on
  EXPECT_TRUE(FakeSound::Calls().empty());
  EXPECT_TRUE(Host.MessageCalls().empty());
}

// Stepping wraps at both ends: from 2 in a list of three Next gives 0, and from 0 Prev gives 2.
// With no current entry (-1) Prev goes to the last one, and an empty list ends at index 0. A
// stopped player changes only its index and title.
TEST_F(EngineTest, PreviousAndNextFormARing) {
  struct TCase {
    int Count;
    std::int32_t From;
    bool Next, Playing;
    std::int32_t To;
  };
  for (const TCase& c :
       {TCase{3, 2, true, true, 0}, TCase{3, 0, false, true, 2}, TCase{3, 1, true, false, 2},
        TCase{3, 0, false, false, 2}, TCase{1, 0, true, true, 0}, TCase{1, 0, false, true, 0},
        TCase{3, -1, false, false, 2}, TCase{0, -1, true, false, 0}}) {
    SCOPED_TRACE(testing::Message() << c.Count << " " << c.From << " " << c.Next);
    PlayerStop();
    SetPlaylist(c.Count, c.From);
    // Start is needed only for the playing cases; the others check that a step on a stopped player
    // leaves it stopped.
    if (c.Playing) Start(c.From);
    FakeSound::ClearCalls();
    c.Next ? PlayerPlayNext() : PlayerPlayPrev();
    EXPECT_EQ(Index(), c.To);
    EXPECT_EQ(IsPlaying(), c.Playing);
    const std::string n = std::to_string(c.To + 1);
    // While playing the new entry starts at once (a one-entry list restarts its track).
    const Calls restart = {"Sound_Release", "System_CreateSound /music/t" + n + ".mp3 0x40",
                           PlaySound,       StartVolume,
                           Unpause,         LengthRead};
    // For a stopped player the expected record is empty, which proves that the step did not even
    // load the new entry.
    EXPECT_EQ(FakeSound::Calls(), c.Playing ? restart : Calls());
    // The empty list has index 0 as well, so n is "1" there although no such track exists; the
    // title is then expected to be empty.
    EXPECT_EQ(Title(), c.Count == 0 ? "" : "Track " + n);
  }
}

// A rewind stops at the start of the track. Positions are unsigned, so 4000 less 10000 has to be
// caught before the subtraction can wrap. 10000 and 9999 test both sides of that limit, and 25000
// shows the plain step to 15000.
TEST_F(EngineTest, RewindAndFastForwardStepTenSeconds) {
  struct TCase {
    std::uint32_t Position;
    bool Forward;
    std::string Seek;
  };
  SetPlaylist(1);
  for (const TCase& c :
       {TCase{4000, false, "0"}, TCase{25000, false, "15000"}, TCase{10000, false, "0"},
        TCase{9999, false, "0"}, TCase{175000, true, "185000"}}) {
    SCOPED_TRACE(c.Position);
    Start(0);
    FakeSound::SetPosition(c.Position);
    c.Forward ? PlayerPlayFForw() : PlayerPlayRewnd();
    EXPECT_EQ(FakeSound::Calls(),
              (Calls{"Channel_GetPosition 1", "Channel_SetPosition " + c.Seek + " 1"}));
  }
}

// The target is Length / 100 * Percent, rounded to the nearest whole number with halves going to
// the even one: 2.5 gives 2, 3.5 gives 4, 1.5 gives 2 and 4.5 gives 4. Rounding halves up would
// give 3 and 5 for the first and the last. The largest 32-bit length at 100 percent must come back
// exactly.
TEST_F(EngineTest, SetPosDividesFirstAndRoundsHalvesToEven) {
  struct TCase {
    std::uint32_t Length;
    long double Percent;
    std::string Seek;
  };
  SetPlaylist(1);
  for (const TCase& c :
       {TCase{5, 50, "2"}, TCase{7, 50, "4"}, TCase{7, 100, "7"}, TCase{180000, 0, "0"},
        TCase{3, 50, "2"}, TCase{9, 50, "4"}, TCase{4294967295u, 100, "4294967295"}}) {
    SCOPED_TRACE(c.Length);
    TFakeSoundScript script;
    script.Length = c.Length;
    // The script has to be set before Start, because the start already reads the length once.
    // PlayerSetPos reads it again, as the expected calls show.
    FakeSound::Script(script);
    Start(0);
    PlayerSetPos(c.Percent);
    EXPECT_EQ(FakeSound::Calls(),
              (Calls{"Sound_GetLength 1", "Channel_SetPosition " + c.Seek + " 1"}));
  }
}

// After a stop the old channel handle is still held, so these operations must look at the playing
// state and not at the handle.
TEST_F(EngineTest, SeeksWhileStoppedMakeNoSoundCall) {
  SetPlaylist(2);
  Start(0);
  PlayerStop();
  FakeSound::ClearCalls();
  PlayerPlayRewnd();
  PlayerPlayFForw();
  PlayerSetPos(50);
  EXPECT_TRUE(FakeSound::Calls().empty());
}

// The number stored under the plugin's key, or -1.
std::int64_t StoredNumber(const char* Name) {
  namespace reg = lirovanto::registry;
  reg::Key key;
  std::uint32_t value = 0;
  if (reg::Key::open_for_reading("\\Software\\Far\\Plugins\\Lirovanto", key) != reg::Status::ok ||
      key.read_dword(Name, value) != reg::Status::ok) {
    // No stored number can be mistaken for this -1: a 32-bit unsigned value widened to 64 bits is
    // never negative.
    return -1;
  }
  return value;
}

// Steps are of one percent and stop at 0 and 100. Each check of the channel's volume goes with one
// of the player's own value, since the two are kept apart and must agree.
TEST_F(EngineTest, VolumeIsThePlayersStepsStayInRangeAndEveryTrackStartsAtIt) {
  EXPECT_EQ(PlayerGetVolume(), 100);  // nothing stored yet, no channel
  EXPECT_EQ(PlayerGetMaxVolume(), 100);
  SetPlaylist(2);
  Start(0);
  PlayerSetVolumeMore();  // already at the top
  EXPECT_EQ(PlayerGetVolume(), 100);
  for (int i = 0; i < 3; ++i) PlayerSetVolumeLess();
  EXPECT_EQ(PlayerGetVolume(), 97);
  EXPECT_EQ(FakeSound::Volume(Channel()), 0.97f);
  // The new volume is already stored while the track plays, so it does not depend on an orderly
  // shutdown.
  EXPECT_EQ(StoredNumber("Volume"), 97);
  // The next track starts at the player's volume, before it is heard.
  FakeSound::ClearCalls();
  PlayerPlayNext();
  // 0.970000029 is the float nearest to 0.97 written with nine digits. The volume is set between
  // the paused start and the unpausing, so the track is never heard at another level.
  EXPECT_EQ(FakeSound::Calls(),
            (Calls{"Sound_Release", "System_CreateSound /music/t2.mp3 0x40", PlaySound,
                   "Channel_SetVolume 0.970000029", Unpause, LengthRead}));
  EXPECT_EQ(PlayerGetVolume(), 97);
  // 120 steps are more than the 97 left, so the last ones have to stay at 0 and not go below it.
  for (int i = 0; i < 120; ++i) PlayerSetVolumeLess();
  EXPECT_EQ(PlayerGetVolume(), 0);
  EXPECT_EQ(FakeSound::Volume(Channel()), 0.0f);
}

// Numbers typed with the registry tool may be anything: each out of its range gives its own
// fallback (a volume is clamped, a mode or loudness takes the default, a resume point starts
// from the entry's start or finds the entry by its file), noted once in the trace and once in
// the status line.
TEST_F(EngineTest, StoredNumbersOutOfRangeFallBackAndAreNotedOnce) {
  namespace reg = lirovanto::registry;
  {
    // The inner block limits the key to the writing, and close is checked so that the numbers are
    // known to be stored before the plugin reads them.
    reg::Key key;
    ASSERT_EQ(reg::Key::open_for_writing("\\Software\\Far\\Plugins\\Lirovanto", key),
              reg::Status::ok);
    // The cast stores -5 as 0xFFFFFFFB, the form SignedSetting turns back into -5. For the same
    // reason 0x80000000 below is traced as -2147483648.
    key.write_dword("Volume", static_cast<std::uint32_t>(-5));
    key.write_dword("PlayMode", 9);
    key.write_dword("Loudness", 7);
    key.write_dword("AutoPlay", 3);
    key.write_string("ResumeFile", "/music/t2.mp3");
    key.write_dword("ResumeIndex", static_cast<std::uint32_t>(-16));
    key.write_dword("ResumePosition", 0x80000000u);
    ASSERT_EQ(key.close(), reg::Status::ok);
  }
  // The settings are read at the start, so the plugin is ended and started again. The trace is
  // emptied in between, so that the counts below cover the second start only.
  ExitFAR();
  ForgetTrace();
  SetStartupInfo(&Host.Info());
  EXPECT_EQ(PlayerGetVolume(), 0);
  EXPECT_EQ(PlayerGetMode(), TPlayMode::RepeatAll);
  EXPECT_EQ(LoudnessSetting(), TLoudnessSetting::Automatic);
  EXPECT_FALSE(AutoPlaySetting());
  TResumePoint point;
  ASSERT_TRUE(LoadResumePoint(point));
  // -1 stands for no known place, and the entry is then looked up by its file alone.
  EXPECT_EQ(point.Index, -1);
  EXPECT_EQ(point.PositionMs, 0u);
  EXPECT_EQ(LoadVolumeSetting(), 0);  // read again: not noted again
  const std::string trace = readFile(Env.TraceFile());
  // The space after each number belongs to the search: it keeps "Volume = -5 " from matching a
  // longer number such as -50.
  for (const char* value : {"Volume = -5 ", "PlayMode = 9 ", "Loudness = 7 ", "AutoPlay = 3 ",
                            "ResumeIndex = -16 ", "ResumePosition = -2147483648 "}) {
    std::size_t count = 0;
    for (std::size_t at = trace.find(value); at != std::string::npos;
         at = trace.find(value, at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << value;
  }
  // The bad values queue several notes, each for ten seconds. The first one queued takes the line
  // and the others wait, so the note of the volume is the one still showing.
  EXPECT_EQ(CurrentStatusNotice().Text, "Volume = -5, 0 used");
}

TEST_F(EngineTest, VolumeSurvivesAStopAndARestart) {
  SetPlaylist(1);
  Start(0);
  PlayerSetVolumeLess();
  PlayerStop();
  EXPECT_EQ(PlayerGetVolume(), 99);
  FakeSound::ClearCalls();
  PlayerSetVolumeLess();  // stopped: no channel to set, the value is kept
  EXPECT_TRUE(FakeSound::Calls().empty());
  // Ending and starting the plugin again makes the player read its volume from the registry. 98
  // shows that the step made while stopped was stored as well.
  ExitFAR();
  SetStartupInfo(&Host.Info());
  EXPECT_EQ(PlayerGetVolume(), 98);
  SetPlaylist(1);
  Start(0);
  EXPECT_EQ(FakeSound::Volume(Channel()), 0.98f);
}

// Two failures are told apart. When the creation fails there is no sound, and the place names the
// file. When the play fails the sound is already loaded and stays so, but the player does not
// count as playing.
TEST_F(EngineTest, FailuresShowOneBoxWithPlaceAndText) {
  struct TCase {
    TFakeSoundScript Script;
    std::string Line;
    bool Playing, Loaded;
  };
  TFakeSoundScript createFails;
  createFails.CreateSound = FMOD_ERR_FILE_NOTFOUND;
  TFakeSoundScript playFails;
  playFails.PlaySound = FMOD_ERR_CHANNEL_ALLOC;
  const std::string notFound = std::to_string(FMOD_ERR_FILE_NOTFOUND);
  const std::string noChannel = std::to_string(FMOD_ERR_CHANNEL_ALLOC);
  for (const TCase& c :
       {TCase{createFails, "FMOD error! (" + notFound + ") [PP1|/music/t1.mp3]", false, false},
        TCase{playFails, "FMOD error! (" + noChannel + ") [PP2]", false, true}}) {
    SCOPED_TRACE(c.Line);
    // The script is set anew for each case, so the failing creation of the first does not carry
    // over to the second, which has to get as far as the play.
    FakeSound::Script(c.Script);
    SetPlaylist(1);
    Host.ClearCalls();
    PlayerPlay(true);
    EXPECT_EQ(IsPlaying(), c.Playing);
    EXPECT_EQ(Sound() != nullptr, c.Loaded);
    const auto boxes = Host.MessageCalls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Flags, 0x10001u);
    EXPECT_EQ(boxes[0].HelpTopic, "PanelCantMove");
    // The three items are the title, the line with code and place, and the description; none of
    // them is a button.
    EXPECT_EQ(boxes[0].ItemsNumber, 3);
    EXPECT_EQ(boxes[0].ButtonsNumber, 0);
    // Loaded tells the two cases apart here: a loaded sound means that the play failed and not the
    // creation.
    const FMOD_RESULT code = c.Loaded ? FMOD_ERR_CHANNEL_ALLOC : FMOD_ERR_FILE_NOTFOUND;
    EXPECT_EQ(boxes[0].Lines, (Calls{"Lirovanto 0.46", c.Line, FMOD_ErrorString(code)}));
  }
}

// Plays a list of the one entry Path + Name and gives the boxes that showed.
std::vector<FakeHost::TMessageCall> BoxesOfPlaying(FakeHost& Host, const std::string& Path,
                                                   const std::string& Name) {
  {
    // The list and its index are changed together under PlayerLock, so no other thread sees the
    // new list with the old index. The block ends before PlayerPlay is called.
    std::lock_guard lock(PlayerLock);
    Playlist = {{Path, Name, "Title", 1000}};
    PlaylistIndex = 0;
  }
  // Drops the boxes of earlier plays, so that the result holds those of this play alone.
  Host.ClearCalls();
  PlayerPlay(true);
  return Host.MessageCalls();
}

// A name that leads to no file is told apart by what the system says about it: a loop of
// links is no missing file.
TEST_F(EngineTest, AFileThatCannotBeOpenedIsDescribedByWhatHappened) {
  const std::string folder = Env.Path("names");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // The two links name each other, so opening either never reaches a file. The targets are
  // relative and are looked up in the folder of the links.
  ASSERT_EQ(::symlink("loop-b.mp3", (folder + "/loop-a.mp3").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a.mp3", (folder + "/loop-b.mp3").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"loop-a.mp3", "The name leads into a loop of symbolic links."},
      {std::string(300, 'n') + ".mp3", "The file name is too long."},
      {"missing.mp3", FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND)},
  };
  TFakeSoundScript createFails;
  // The library fails with the same code in all three cases. The differing descriptions can
  // therefore come only from what the file system says about the name.
  createFails.CreateSound = FMOD_ERR_FILE_NOTFOUND;
  FakeSound::Script(createFails);
  for (const auto& [name, description] : cases) {
    SCOPED_TRACE(description);
    const auto boxes = BoxesOfPlaying(Host, folder + "/", name);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Lines,
              (Calls{"Lirovanto 0.46", "FMOD error! (14) [PP1|" + folder + "/" + name + "]",
                     description}));
  }
}

// Under another language the box says the library's description and the system's reason in
// it, below the fixed prefix and place.
TEST_F(EngineTest, AnErrorBoxDescribesTheErrorInTheUsersLanguage) {
  std::vector<std::string> texts = Messages();
  // The list has to reach past both places written below. Places added by resize hold empty
  // strings, and an empty text makes the box fall back to the English description.
  texts.resize(153);
  // The descriptions of the library's errors lie in one run of messages, so a text is found at the
  // first one's number plus the error code.
  texts[static_cast<std::size_t>(MsgFmodErrorFirst) + FMOD_ERR_FILE_NOTFOUND] = "Файла нет.";
  texts[MsgNameLoops] = "Имя ведёт в петлю символических ссылок.";
  Host.SetMessages(texts);
  const std::string folder = Env.Path("names");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // One link that names itself is the shortest loop.
  ASSERT_EQ(::symlink("loop.mp3", (folder + "/loop.mp3").c_str()), 0);
  TFakeSoundScript createFails;
  createFails.CreateSound = FMOD_ERR_FILE_NOTFOUND;
  FakeSound::Script(createFails);
  for (const auto& [name, description] :
       {std::pair<std::string, std::string>{"missing.mp3", "Файла нет."},
        {"loop.mp3", "Имя ведёт в петлю символических ссылок."}}) {
    const auto boxes = BoxesOfPlaying(Host, folder + "/", name);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Lines,
              (Calls{"Lirovanto 0.46", "FMOD error! (14) [PP1|" + folder + "/" + name + "]",
                     description}));
  }
  Host.ClearCalls();
  EXPECT_EQ(PlayerError(FMOD_ERR_MEMORY, "X1"), FMOD_ERR_MEMORY);  // none given: English
  EXPECT_EQ(Host.MessageCalls().at(0).Lines.back(), FMOD_ErrorString(FMOD_ERR_MEMORY));
}

TEST_F(EngineTest, PlayerErrorTracesOnSuccessAndShowsNothing) {
  EXPECT_EQ(PlayerError(FMOD_OK, "X1"), 0);
  // The code comes back unchanged, so a caller can report a result and test it in one expression.
  // A failure is traced like a success and adds the box.
  EXPECT_EQ(PlayerError(FMOD_ERR_EVENT_NOTFOUND, "X2"), 78);
  EXPECT_EQ(TraceCalls(), (Calls{"+PlayerError", "-PlayerError", "+PlayerError", "-PlayerError"}));
  const auto boxes = Host.MessageCalls();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Lines[1], "FMOD error! (78) [X2]");
  const std::string trace = readFile(Env.TraceFile());
  EXPECT_NE(trace.find("FMODResult: 0, Place: X1"), std::string::npos);
  // The cast is needed to pass a plain number as a result code. The library has no description for
  // 79, so the box says "Unknown error." and the code is still returned as it is.
  EXPECT_EQ(PlayerError(static_cast<FMOD_RESULT>(79), "X3"), 79);
  EXPECT_EQ(Host.MessageCalls().back().Lines[2], "Unknown error.");
}

TEST_F(EngineTest, PauseTogglesAndAFailedReadAsksForPause) {
  SetPlaylist(1);
  Start(0);
  PlayerPauseUnpause();
  EXPECT_TRUE(FakeSound::Paused(Channel()));
  PlayerPauseUnpause();
  EXPECT_FALSE(FakeSound::Paused(Channel()));
  EXPECT_TRUE(IsPlaying());

  TFakeSoundScript script;
  // When the state cannot be read, the track is taken as not paused, so the player asks for a
  // pause. One box names the failed read (PPU1); the pause that follows succeeds and adds none.
  script.GetPaused = FMOD_ERR_INTERNAL;
  FakeSound::Script(script);
  FakeSound::ClearCalls();
  PlayerPauseUnpause();
  EXPECT_EQ(FakeSound::Calls(), (Calls{"Channel_GetPaused", "Channel_SetPaused 1"}));
  const auto boxes = Host.MessageCalls();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].Lines[1].find("[PPU1]"), std::string::npos);
}

// Pausing does not look at the playing state. The handle of the released track is used for both
// the read and the change, both fail, and each failure shows its own box.
TEST_F(EngineTest, PauseOnAReleasedTrackShowsBothPlaces) {
  SetPlaylist(1);
  Start(0);
  PlayerStop();
  PlayerPauseUnpause();
  const auto boxes = Host.MessageCalls();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].Lines[1].find("[PPU1]"), std::string::npos);
  EXPECT_NE(boxes[1].Lines[1].find("[PPU2]"), std::string::npos);
}

// With no sound loaded there is nothing to release: the trace holds the stop itself and no report
// of a sound call.
TEST_F(EngineTest, StopWithNothingLoadedOnlyClearsPlaying) {
  PlayerStop();
  EXPECT_FALSE(IsPlaying());
  EXPECT_TRUE(FakeSound::Calls().empty());
  EXPECT_EQ(TraceCalls(), (Calls{"+PlayerStop", "-PlayerStop"}));
}

TEST_F(EngineTest, StopKeepsTitleIndexAndChannel) {
  SetPlaylist(3, 2);
  PlayerPlay(true);
  // The handle is noted before the stop, because a stop clears the sound pointer but leaves the
  // channel, title and index as they were.
  FMOD_CHANNEL* channel = Channel();
  PlayerStop();
  EXPECT_FALSE(IsPlaying());
  EXPECT_EQ(Sound(), nullptr);
  EXPECT_EQ(Channel(), channel);
  EXPECT_EQ(Title(), "Track 3");
  EXPECT_EQ(Index(), 2);
}

TEST_F(EngineTest, DoneReleasesSoundAndSystemWithTwoReports) {
  SetPlaylist(1);
  Start(0);
  // Taken before the exit, which clears the player's pointer; the fake can then still be asked
  // about this sound.
  FMOD_SOUND* sound = Sound();
  ExitFAR();
  EXPECT_FALSE(FakeSound::Live(sound));
  // The position is read for the resume point before the sound goes.
  EXPECT_EQ(FakeSound::Calls(),
            (Calls{"Channel_GetPosition 1", "Sound_Release", "System_Close", "System_Release"}));
  // Four sound calls are made but only two are reported through PlayerError, and both reports lie
  // inside PlayerDone.
  EXPECT_EQ(TraceCalls(), (Calls{"+ExitFAR", "+PlayerDone", "+PlayerError", "-PlayerError",
                                 "+PlayerError", "-PlayerError", "-PlayerDone", "-ExitFAR"}));
  EXPECT_TRUE(Host.MessageCalls().empty());
}

}  // namespace

// Start-up with a failing sound system, and shut-down reporting its failures.
class EngineStartTest : public PlaybackFixture {
 protected:
  // Static, because it is called for the argument of the base constructor, before this object's
  // own part exists. The failing Close matters for the shutdown: a call to it would show itself by
  // a box.
  static TFakeSoundScript CreateFails() {
    TFakeSoundScript script;
    script.Create = FMOD_ERR_MEMORY;
    script.Close = FMOD_ERR_INTERNAL;
    return script;
  }
  // The script is handed to the fixture because its constructor starts the plugin, and the failure
  // has to be in place by then.
  EngineStartTest() : PlaybackFixture(false, CreateFails()) {}
};

TEST_F(EngineStartTest, CreateFailureShowsBothStartBoxesAndStillInitialises) {
  // The fixture started the plugin; its boxes were recorded before ClearCalls, so start over.
  ExitFAR();
  Host.ClearCalls();
  FakeSound::ClearCalls();
  ForgetTrace();
  SetStartupInfo(&Host.Info());
  // The initialisation is tried even though the creation failed, with no system to work on
  // ("nil"). That gives the second error, an invalid handle at place PI2.
  EXPECT_EQ(FakeSound::Calls(), (Calls{"System_Create", "System_Init 32 0 nil"}));
  const auto boxes = Host.MessageCalls();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Lines[1], "FMOD error! (" + std::to_string(FMOD_ERR_MEMORY) + ") [PI1]");
  EXPECT_EQ(boxes[1].Lines[1],
            "FMOD error! (" + std::to_string(FMOD_ERR_INVALID_HANDLE) + ") [PI2]");
  // Shown once the start is done (the remote control and the media keys are up), with the
  // long title.
  EXPECT_EQ(boxes[0].Lines[0], "Lirovanto 0.46");
  // The pairs close in order, so both failures are reported inside PlayerInit and the start still
  // runs to its end.
  EXPECT_EQ(TraceCalls(),
            (Calls{"+SetStartupInfo", "+PlayerInit", "+PlayerError", "-PlayerError", "+PlayerError",
                   "-PlayerError", "-PlayerInit", "-SetStartupInfo"}));
}

TEST_F(EngineStartTest, DoneWithoutSystemNeitherClosesNorReleasesNorReports) {
  ExitFAR();
  EXPECT_EQ(FakeSound::Calls(), Calls{});
  EXPECT_TRUE(Host.MessageCalls().empty());  // no "PD1" box for the system never created
}

namespace {

using ResumeTest = PlaybackFixture;

// The index in a resume point is only a hint and the file decides: /music/t3.mp3 saved with index
// 0 is found at 2, and an index of 9 in a list of three does no harm.
TEST_F(ResumeTest, TheSavedEntryIsFoundByItsFileAndPlaysOnFromItsPosition) {
  struct TCase {
    const char* Name;
    TResumePoint Point;
    std::int32_t Index;  // -1: not found, nothing changes
  };
  const TCase cases[] = {
      {"at its place", {"/music/t2.mp3", 1, 42000}, 1},
      {"moved in the list", {"/music/t3.mp3", 0, 42000}, 2},
      {"a place past the end", {"/music/t1.mp3", 9, 42000}, 0},
      {"gone from the list", {"/music/t9.mp3", 1, 42000}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PlayerStop();
    // The list starts without a current entry, so a point whose file is gone can be seen to change
    // nothing: the index stays -1.
    SetPlaylist(3, -1);
    FakeSound::ClearCalls();
    PlayerResume(c.Point, false);
    EXPECT_EQ(Index(), c.Index);
    EXPECT_FALSE(IsPlaying());
    EXPECT_TRUE(FakeSound::Calls().empty());
    if (c.Index < 0) continue;
    EXPECT_EQ(Title(), "Track " + std::to_string(c.Index + 1));
    PlayerPlay(true);  // the play key, or Enter on that entry
    const std::string n = std::to_string(c.Index + 1);
    // The seek comes while the track is still paused, before the volume and the unpausing, so
    // nothing of its beginning is heard.
    EXPECT_EQ(FakeSound::Calls(),
              (Calls{"System_CreateSound /music/t" + n + ".mp3 0x40", PlaySound,
                     "Channel_SetPosition 42000 1", StartVolume, Unpause, LengthRead}));
    // Used up: the next start of the same entry begins at its start.
    FakeSound::ClearCalls();
    PlayerPlay(true);
    EXPECT_EQ(FakeSound::Calls(),
              (Calls{"Sound_Release", "System_CreateSound /music/t" + n + ".mp3 0x40", PlaySound,
                     StartVolume, Unpause, LengthRead}));
  }
}

TEST_F(ResumeTest, AnotherEntryChosenStartsAtItsBeginningAndAutoPlayStartsAtOnce) {
  SetPlaylist(3, -1);
  PlayerResume({"/music/t2.mp3", 1, 42000}, false);
  // Choosing an entry gives up the waiting resume point. The start that follows therefore has no
  // seek to 42000 among its calls.
  PlayerChoose(0);
  PlayerPlay(true);
  EXPECT_EQ(FakeSound::Calls(), (Calls{"System_CreateSound /music/t1.mp3 0x40", PlaySound,
                                       StartVolume, Unpause, LengthRead}));
  PlayerStop();
  FakeSound::ClearCalls();
  // With true the entry found is started at once, without a PlayerPlay, and from the saved
  // position.
  PlayerResume({"/music/t3.mp3", 2, 7000}, true);
  EXPECT_TRUE(IsPlaying());
  EXPECT_EQ(FakeSound::Calls(),
            (Calls{"System_CreateSound /music/t3.mp3 0x40", PlaySound, "Channel_SetPosition 7000 1",
                   StartVolume, Unpause, LengthRead}));
}

TEST_F(ResumeTest, TheResumePointIsSavedFromThePlayingTrackOrKeptWhenNotPlayedYet) {
  TResumePoint point;
  SetPlaylist(3);
  Start(1);
  // Sets what the fake gives as the position of the sounding track; saving reads it from the
  // channel at that moment.
  FakeSound::SetPosition(61500);
  PlayerSaveResumePoint();
  ASSERT_TRUE(LoadResumePoint(point));
  EXPECT_EQ(point.File, "/music/t2.mp3");
  EXPECT_EQ(point.Index, 1);
  EXPECT_EQ(point.PositionMs, 61500u);
  // Restored and not played: the same point again, also at the end of the run.
  PlayerStop();
  // A file and position other than those saved above, so that the check after the exit can tell a
  // newly written point from one left over.
  PlayerResume({"/music/t3.mp3", 2, 9000}, false);
  ExitFAR();
  ASSERT_TRUE(LoadResumePoint(point));
  EXPECT_EQ(point.File, "/music/t3.mp3");
  EXPECT_EQ(point.PositionMs, 9000u);
}

TEST_F(ResumeTest, AutomaticLoudnessTakesAlbumGainForNeighboursOfOneFolder) {
  // Builds a list with one entry for each folder, plays the given entry and returns the loudness
  // mode the sound library was left with.
  const auto modeFor = [](const std::vector<std::string>& Folders, std::int32_t Entry) {
    {
      std::lock_guard lock(PlayerLock);
      Playlist.clear();
      for (const std::string& folder : Folders) Playlist.push_back({folder, "a.mp3", "A", 1});
      PlaylistIndex = Entry;
    }
    PlayerPlay(true);
    return FakeSound::Loudness();
  };
  // One neighbour from the same folder, before or after the entry, is enough for album gain. With
  // both neighbours from other folders, or none at all, the track's own gain is used.
  EXPECT_EQ(modeFor({"/album/", "/album/", "/album/"}, 1), FMOD_LOUDNESS_ALBUM);
  EXPECT_EQ(modeFor({"/x/", "/album/", "/album/"}, 1), FMOD_LOUDNESS_ALBUM);
  EXPECT_EQ(modeFor({"/x/", "/album/", "/y/"}, 1), FMOD_LOUDNESS_TRACK);
  EXPECT_EQ(modeFor({"/album/"}, 0), FMOD_LOUDNESS_TRACK);
}

}  // namespace
