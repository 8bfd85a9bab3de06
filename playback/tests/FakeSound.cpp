// FakeSound.cpp: the scripted sound library of the playback tests.
#include "FakeSound.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Plays a sound library in memory: FakeApi's functions take Lock, check the handles they are given
// and answer from State, and the static methods of FakeSound read or change the same globals from
// the test's side. Handles are plain numbers cast to pointers and are not dereferenced.
// CreateSound makes a sound live, PlaySound or QueueSound gives it a channel, and SoundRelease
// ends both. The globals belong to the process, not to a FakeSound object, so constructing one is
// what gives a test a fresh start.
struct TChannelState {
  float Volume = 1.0f;
  bool Paused = false;
};

// Guards the globals below. It is not recursive: Note, LiveChannel and LiveSound expect the caller
// to hold it and must not lock it themselves.
std::mutex Lock;
TFakeSoundScript State;
std::set<std::uintptr_t> LiveSounds;
// An entry stays here after its sound is released; LiveChannel filters it out through LiveSounds.
std::map<std::uintptr_t, TChannelState> Channels;
// Grows with each sound created, so a released handle stays stale until the next FakeSound is
// constructed.
std::uintptr_t NextId = 1;
// Set by Create and cleared by Release. Close leaves it set, so a Release after Close is still
// accepted.
bool SystemLive = false;
std::vector<std::string> Record;
int UpdateCount = 0;
std::int32_t LoudnessMode = -1;  // the last mode set, -1 before any
float PreampSet = 0.0f;          // the last pre-amplification set

constexpr std::uintptr_t SystemId = 0x5157;
constexpr std::uintptr_t SoundBase = 0x50000;
constexpr std::uintptr_t ChannelBase = 0xC0000;

template <typename T>
std::uintptr_t Id(T* Handle) {
  return reinterpret_cast<std::uintptr_t>(Handle);
}

// Callers note the call before checking anything, so refused and failed calls are in the record
// too.
void Note(const std::string& Call) { Record.push_back(Call); }

std::string Number(std::uint32_t Value) { return std::to_string(Value); }

// Nine significant digits tell any two floats apart: 0.75 gives "0.75", while 0.1f gives
// "0.100000001".
std::string Float(float Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(Value));
  return text;
}

// The live channel state of Channel, or null.
TChannelState* LiveChannel(FMOD_CHANNEL* Channel) {
  const std::uintptr_t id = Id(Channel);
  // Null and sound handles stop here; the unsigned subtraction below would wrap for them.
  if (id < ChannelBase) return nullptr;
  // Goes back from the channel to its sound: 0xC0002 belongs to 0x50002. Releasing the sound thus
  // makes the channel stale with no change to Channels.
  if (LiveSounds.count(id - ChannelBase + SoundBase) == 0) return nullptr;
  // A live sound that was neither played nor queued has no entry yet.
  const auto found = Channels.find(id);
  return found != Channels.end() ? &found->second : nullptr;
}

bool LiveSound(FMOD_SOUND* Sound) { return LiveSounds.count(Id(Sound)) != 0; }

extern "C" {

FMOD_RESULT Create(FMOD_SYSTEM** System) {
  std::lock_guard lock(Lock);
  Note("System_Create");
  // A scripted failure leaves both *System and SystemLive as they were.
  if (State.Create != FMOD_OK) return State.Create;
  SystemLive = true;
  *System = reinterpret_cast<FMOD_SYSTEM*>(SystemId);
  return FMOD_OK;
}

FMOD_RESULT Init(FMOD_SYSTEM* System, int32_t Channels_, FMOD_INITFLAGS Flags, void* Extra) {
  std::lock_guard lock(Lock);
  Note("System_Init " + std::to_string(Channels_) + " " + Number(Flags) +
       (Extra == nullptr ? " nil" : " data"));
  if (Id(System) != SystemId || !SystemLive) return FMOD_ERR_INVALID_HANDLE;
  return State.Init;
}

FMOD_RESULT Close(FMOD_SYSTEM* System) {
  std::lock_guard lock(Lock);
  Note("System_Close");
  if (Id(System) != SystemId || !SystemLive) return FMOD_ERR_INVALID_HANDLE;
  return State.Close;
}

FMOD_RESULT Release(FMOD_SYSTEM* System) {
  std::lock_guard lock(Lock);
  Note("System_Release");
  if (Id(System) != SystemId || !SystemLive) return FMOD_ERR_INVALID_HANDLE;
  // Cleared before the scripted result is returned, so even a failing Release ends the system.
  SystemLive = false;
  return State.Release;
}

FMOD_RESULT Update(FMOD_SYSTEM* System) {
  std::lock_guard lock(Lock);
  // Counted instead of noted, and counted even for a bad handle; tests use the number to see
  // whether the monitor is making passes.
  ++UpdateCount;
  return Id(System) == SystemId && SystemLive ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT GetVersion(FMOD_SYSTEM* System, uint32_t* Version) {
  std::lock_guard lock(Lock);
  if (Id(System) != SystemId || !SystemLive) return FMOD_ERR_INVALID_HANDLE;
  *Version = 0x00010203;
  return FMOD_OK;
}

FMOD_RESULT CreateSound(FMOD_SYSTEM* System, const char* Name, FMOD_MODE Mode,
                        FMOD_CREATESOUNDEXINFO* Info, FMOD_SOUND** Sound) {
  std::lock_guard lock(Lock);
  char mode[16];
  std::snprintf(mode, sizeof mode, "0x%" PRIX32, Mode);
  Note(std::string("System_CreateSound ") + Name + " " + mode + (Info == nullptr ? "" : " info"));
  if (Id(System) != SystemId || !SystemLive) return FMOD_ERR_INVALID_HANDLE;
  // This failure hits every file and comes before Unopenable, which matches the exact name passed
  // in.
  if (State.CreateSound != FMOD_OK) return State.CreateSound;
  if (State.Unopenable.count(Name) != 0) return FMOD_ERR_FORMAT;
  // Failed calls use up no number: the first sound opened after a reset is 0x50001.
  const std::uintptr_t id = SoundBase + NextId++;
  LiveSounds.insert(id);
  *Sound = reinterpret_cast<FMOD_SOUND*>(id);
  return FMOD_OK;
}

FMOD_RESULT PlaySound(FMOD_SYSTEM* System, FMOD_CHANNELINDEX Index, FMOD_SOUND* Sound,
                      FMOD_BOOL Paused, FMOD_CHANNEL** Channel) {
  std::lock_guard lock(Lock);
  Note("System_PlaySound " + std::to_string(Index) + " " + std::to_string(Paused));
  if (Id(System) != SystemId || !SystemLive || !LiveSound(Sound)) return FMOD_ERR_INVALID_HANDLE;
  if (State.PlaySound != FMOD_OK) return State.PlaySound;
  const std::uintptr_t id = Id(Sound) - SoundBase + ChannelBase;
  // Playing the same sound again gives the same handle, with the volume back at 1 and the pause
  // flag taken from this call.
  Channels[id] = TChannelState{1.0f, Paused != 0};
  *Channel = reinterpret_cast<FMOD_CHANNEL*>(id);
  return FMOD_OK;
}

FMOD_RESULT SoundRelease(FMOD_SOUND* Sound) {
  std::lock_guard lock(Lock);
  Note("Sound_Release");
  if (!LiveSound(Sound)) return FMOD_ERR_INVALID_HANDLE;
  LiveSounds.erase(Id(Sound));
  return FMOD_OK;
}

FMOD_RESULT GetLength(FMOD_SOUND* Sound, uint32_t* Length, FMOD_TIMEUNIT Unit) {
  std::lock_guard lock(Lock);
  Note("Sound_GetLength " + Number(Unit));
  if (!LiveSound(Sound)) return FMOD_ERR_INVALID_HANDLE;
  // Comes after the handle check, so a stale sound reports an invalid handle whatever the script
  // says. Unit is recorded but does not change the answer.
  if (State.GetLength != FMOD_OK) return State.GetLength;
  *Length = State.Length;
  return FMOD_OK;
}

FMOD_RESULT GetTag(FMOD_SOUND*, const char*, int32_t, FMOD_TAG*) { return FMOD_ERR_TAGNOTFOUND; }

FMOD_RESULT GetPaused(FMOD_CHANNEL* Channel, FMOD_BOOL* Paused) {
  std::lock_guard lock(Lock);
  Note("Channel_GetPaused");
  TChannelState* channel = LiveChannel(Channel);
  if (channel == nullptr) return FMOD_ERR_INVALID_HANDLE;
  if (State.GetPaused != FMOD_OK) return State.GetPaused;
  *Paused = channel->Paused ? 1 : 0;
  return FMOD_OK;
}

FMOD_RESULT SetPaused(FMOD_CHANNEL* Channel, FMOD_BOOL Paused) {
  std::lock_guard lock(Lock);
  Note("Channel_SetPaused " + std::to_string(Paused));
  TChannelState* channel = LiveChannel(Channel);
  if (channel == nullptr) return FMOD_ERR_INVALID_HANDLE;
  // A scripted failure leaves the pause flag unchanged.
  if (State.SetPaused != FMOD_OK) return State.SetPaused;
  channel->Paused = Paused != 0;
  return FMOD_OK;
}

FMOD_RESULT GetVolume(FMOD_CHANNEL* Channel, float* Volume) {
  std::lock_guard lock(Lock);
  Note("Channel_GetVolume");
  TChannelState* channel = LiveChannel(Channel);
  if (channel == nullptr) return FMOD_ERR_INVALID_HANDLE;
  *Volume = channel->Volume;
  return FMOD_OK;
}

FMOD_RESULT SetVolume(FMOD_CHANNEL* Channel, float Volume) {
  std::lock_guard lock(Lock);
  Note("Channel_SetVolume " + Float(Volume));
  TChannelState* channel = LiveChannel(Channel);
  if (channel == nullptr) return FMOD_ERR_INVALID_HANDLE;
  channel->Volume = Volume;
  return FMOD_OK;
}

FMOD_RESULT GetPosition(FMOD_CHANNEL* Channel, uint32_t* Position, FMOD_TIMEUNIT Unit) {
  std::lock_guard lock(Lock);
  Note("Channel_GetPosition " + Number(Unit));
  if (LiveChannel(Channel) == nullptr) return FMOD_ERR_INVALID_HANDLE;
  *Position = State.Position;
  return FMOD_OK;
}

FMOD_RESULT SetPosition(FMOD_CHANNEL* Channel, uint32_t Position, FMOD_TIMEUNIT Unit) {
  std::lock_guard lock(Lock);
  Note("Channel_SetPosition " + Number(Position) + " " + Number(Unit));
  if (LiveChannel(Channel) == nullptr) return FMOD_ERR_INVALID_HANDLE;
  // Written into the script itself, so a seek on one channel moves the position of all, and a
  // later Script call replaces it.
  State.Position = Position;
  return FMOD_OK;
}

FMOD_RESULT IsPlaying(FMOD_CHANNEL* Channel, FMOD_BOOL* Playing) {
  std::lock_guard lock(Lock);
  Note("Channel_IsPlaying");
  if (LiveChannel(Channel) == nullptr) return FMOD_ERR_INVALID_HANDLE;
  *Playing = State.IsPlaying ? 1 : 0;
  return FMOD_OK;
}

// Kept aside, not in the calls: every start sets it.
FMOD_RESULT SetLoudness(FMOD_SYSTEM* System, int32_t Mode) {
  std::lock_guard lock(Lock);
  if (Id(System) != SystemId) return FMOD_ERR_INVALID_HANDLE;
  LoudnessMode = Mode;
  return FMOD_OK;
}

FMOD_RESULT SetLoudnessPreamp(FMOD_SYSTEM* System, float PreampDb) {
  std::lock_guard lock(Lock);
  if (Id(System) != SystemId) return FMOD_ERR_INVALID_HANDLE;
  PreampSet = PreampDb;
  return FMOD_OK;
}

// Sound's channel, at Channel's volume; the queue itself is not modelled.
FMOD_RESULT QueueSound(FMOD_CHANNEL* Channel, FMOD_SOUND* Sound, FMOD_CHANNEL** Next) {
  std::lock_guard lock(Lock);
  Note("Channel_QueueSound");
  const TChannelState* before = LiveChannel(Channel);
  if (before == nullptr || !LiveSound(Sound)) return FMOD_ERR_INVALID_HANDLE;
  const std::uintptr_t id = Id(Sound) - SoundBase + ChannelBase;
  // Next starts unpaused even if Channel is paused; a Channel at 0.5 gives a Next at 0.5.
  // Inserting into a std::map leaves the pointer in before valid.
  Channels[id] = TChannelState{before->Volume, false};
  *Next = reinterpret_cast<FMOD_CHANNEL*>(id);
  return FMOD_OK;
}

}  // extern "C"

// The output-state extension stays a stub: its failure reads as an output that plays. The
// runtime information is for --version only and stays a stub too.
const FMOD_API FakeApi = {Create,      Init,        Close,     Release,          Update,
                          GetVersion,  CreateSound, PlaySound, SoundRelease,     GetLength,
                          GetTag,      GetPaused,   SetPaused, GetVolume,        SetVolume,
                          GetPosition, SetPosition, IsPlaying, nullptr,          SetLoudness,
                          QueueSound,  nullptr,     nullptr,   SetLoudnessPreamp};

}  // namespace

// Numbering restarts as well, so a handle kept from an earlier test may name a new sound here.
FakeSound::FakeSound() {
  std::lock_guard lock(Lock);
  State = TFakeSoundScript{};
  LiveSounds.clear();
  Channels.clear();
  NextId = 1;
  SystemLive = false;
  Record.clear();
  UpdateCount = 0;
  LoudnessMode = -1;
  PreampSet = 0.0f;
}

FakeSound::~FakeSound() = default;

// The table is a constant with static lifetime, so the reference outlives any FakeSound object.
const FMOD_API& FakeSound::Api() { return FakeApi; }

// Replaces the whole script, Position and IsPlaying included: fields left out go back to their
// defaults. Live sounds and channels stay.
void FakeSound::Script(const TFakeSoundScript& Script) {
  std::lock_guard lock(Lock);
  State = Script;
}

void FakeSound::SetPosition(std::uint32_t Position) {
  std::lock_guard lock(Lock);
  State.Position = Position;
}

// False is how a test ends a track: the channels stay valid but report that they no longer play.
void FakeSound::SetPlaying(bool Playing) {
  std::lock_guard lock(Lock);
  State.IsPlaying = Playing;
}

void FakeSound::SetLengthResult(FMOD_RESULT Result) {
  std::lock_guard lock(Lock);
  State.GetLength = Result;
}

// Leaves no note in the record, unlike the library's own SetVolume; a stale channel is ignored.
void FakeSound::SetVolume(FMOD_CHANNEL* Channel, float Volume) {
  std::lock_guard lock(Lock);
  if (TChannelState* channel = LiveChannel(Channel)) channel->Volume = Volume;
}

// Gives -1 for a stale channel.
float FakeSound::Volume(FMOD_CHANNEL* Channel) {
  std::lock_guard lock(Lock);
  TChannelState* channel = LiveChannel(Channel);
  return channel != nullptr ? channel->Volume : -1.0f;
}

// False means either not paused or stale; check Live to tell them apart.
bool FakeSound::Paused(FMOD_CHANNEL* Channel) {
  std::lock_guard lock(Lock);
  TChannelState* channel = LiveChannel(Channel);
  return channel != nullptr && channel->Paused;
}

bool FakeSound::Live(FMOD_SOUND* Sound) {
  std::lock_guard lock(Lock);
  return LiveSound(Sound);
}

// Returns a copy, so a test can walk it while another thread goes on adding calls.
std::vector<std::string> FakeSound::Calls() {
  std::lock_guard lock(Lock);
  return Record;
}

std::int32_t FakeSound::Loudness() {
  std::lock_guard lock(Lock);
  return LoudnessMode;
}

float FakeSound::LoudnessPreamp() {
  std::lock_guard lock(Lock);
  return PreampSet;
}

int FakeSound::Updates() {
  std::lock_guard lock(Lock);
  return UpdateCount;
}

// Forgets the calls and the update count only; the script, live handles and loudness settings
// stay.
void FakeSound::ClearCalls() {
  std::lock_guard lock(Lock);
  Record.clear();
  UpdateCount = 0;
}
