// exports.cpp: the 18 calls of the audio API and our extensions. Each one checks its handles
// and arguments, leaves out-values alone on failure, and turns every exception into a result
// code.
#include <algorithm>
#include <cmath>
#include <new>

#include "../core/registry.h"
#include "../base/sound_error.h"
#include "fmod.h"
#include "runtime_info.h"

using namespace lirovanto::sound;

namespace {

// The pointer a program holds is only a number to look up in the registry and is not dereferenced
// here, so a stale one ends as FMOD_ERR_INVALID_HANDLE.
Handle handleOf(const void* pointer) { return reinterpret_cast<Handle>(pointer); }
template <typename T>
T* pointerOf(Handle handle) {
  return reinterpret_cast<T*>(handle);
}

// Runs `body`, converting any exception into a result code.
template <typename Body>
FMOD_RESULT guarded(Body body) noexcept {
  // The callers are C functions, so an exception must not get past this point; with noexcept it
  // would end the program. The catch-all stands last because the handlers are tried in order and
  // it would take the two more exact cases.
  try {
    return body();
  } catch (const SoundError& error) {
    return error.code();
  } catch (const std::bad_alloc&) {
    return FMOD_ERR_MEMORY;
  } catch (...) {
    return FMOD_ERR_INTERNAL;
  }
}

// Ends channels for good and retires their handles.
void stopChannels(const std::vector<Handle>& handles) {
  // Taking the handle out first means new calls no longer find the channel while it stops. A
  // handle already retired is skipped. stop() only marks the channel and wakes the mixer, which
  // then fades out what still sounds.
  for (Handle handle : handles) {
    if (auto channel = registry().channels.remove(handle)) channel->stop();
  }
}

// The sound gives up the handles of the channels playing it. From then on its addChannel refuses,
// which playOnNewChannel relies on when a release overtakes it.
void releaseSound(Sound& sound) { stopChannels(sound.release()); }

// Shared prologue of the channel calls.
template <typename Body>
FMOD_RESULT withChannel(FMOD_CHANNEL* handle, Body body) noexcept {
  return guarded([&] {
    // The shared pointer keeps the channel alive until the body returns, even if another thread
    // retires the handle meanwhile. The handle is checked before the body looks at its arguments,
    // so a bad handle is reported first.
    auto channel = registry().channels.find(handleOf(handle));
    if (!channel) return FMOD_ERR_INVALID_HANDLE;
    return body(*channel);
  });
}

// What a new channel starts with.
struct ChannelStart {
  bool paused = false;
  float volume = 1.0f;
  std::shared_ptr<Channel> predecessor;  // queued after this one, when set
};

// Plays `sound` of `system` on a new channel; the body of PlaySound and QueueSound.
FMOD_RESULT playOnNewChannel(Handle systemHandle, FMOD_SOUND* sound, const ChannelStart& start,
                             FMOD_CHANNEL** channel) {
  auto object = registry().systems.find(systemHandle);
  if (!object) return FMOD_ERR_INVALID_HANDLE;
  auto played = registry().sounds.find(handleOf(sound));
  // A sound can be played only by the system that created it; another system gets the same answer
  // as for an unknown sound.
  if (!played || played->system() != systemHandle) return FMOD_ERR_INVALID_HANDLE;
  if (!played->playable()) return FMOD_ERR_BADCOMMAND;
  auto mixer = object->mixer();
  if (!mixer) return FMOD_ERR_UNINITIALIZED;

  // The checks stand before this because takeDecoder hands the decoder to the new channel, which
  // owns it from here on.
  auto created =
      std::make_shared<Channel>(played->takeDecoder(), played->info().lengthMs, start.paused,
                                mixer->clock(), mixer->wakeup(), start.predecessor);
  // Volume and gain must be set before the mixer gets the channel, since its first played frame
  // begins at their product: volume 0.5 and gain 0.8 start at level 0.4. Set later, they would be
  // heard as a ramp from the default level.
  created->setVolume(start.volume);
  created->setGain(played->gain());
  const Handle handle = registry().channels.insert(created);
  if (handle == 0) return FMOD_ERR_MEMORY;
  // The channel must know its handle before it is added, because a later add may evict it and that
  // handle is then what stopChannels needs.
  created->setHandle(handle);
  std::shared_ptr<Channel> evicted;
  const FMOD_RESULT added = mixer->add(created, &evicted);
  // This comes before the result is checked, so an evicted channel loses its handle even if the
  // add failed.
  if (evicted) stopChannels({evicted->handle()});
  if (added != FMOD_OK) {
    // The program has not seen this handle yet; without the removal the registry would keep an
    // entry nobody could retire.
    registry().channels.remove(handle);
    return added;
  }
  // The release has already collected its list of channels, so this one is not in it and has to be
  // stopped here. The out-value is written only after this check, so the caller gets no handle of
  // a stopped channel.
  if (!played->addChannel(handle)) {  // the sound was released meanwhile
    stopChannels({handle});
    return FMOD_ERR_INVALID_HANDLE;
  }
  *channel = pointerOf<FMOD_CHANNEL>(handle);
  return FMOD_OK;
}

}  // namespace

extern "C" {

FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system) {
  return guarded([&] {
    if (!system) return FMOD_ERR_INVALID_PARAM;
    const Handle handle = registry().systems.insert(std::make_shared<System>());
    if (handle == 0) return FMOD_ERR_MEMORY;
    *system = pointerOf<FMOD_SYSTEM>(handle);
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, int32_t maxchannels, FMOD_INITFLAGS flags,
                             void* /*extradriverdata*/) {
  return guarded([&] {
    auto object = registry().systems.find(handleOf(system));
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    if (maxchannels < 1 || maxchannels > FMOD_MAX_CHANNELS) return FMOD_ERR_INVALID_PARAM;
    if (flags != FMOD_INIT_NORMAL) return FMOD_ERR_INVALID_PARAM;
    return object->init(maxchannels);
  });
}

FMOD_RESULT FMOD_System_Close(FMOD_SYSTEM* system) {
  return guarded([&] {
    auto object = registry().systems.find(handleOf(system));
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    // The handle stays registered, unlike in FMOD_System_Release, so later calls still find the
    // system.
    object->close();
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system) {
  return guarded([&] {
    const Handle handle = handleOf(system);
    // Removed before closing, so that no new call can find the system while it shuts down, and a
    // second release gets FMOD_ERR_INVALID_HANDLE.
    auto object = registry().systems.remove(handle);
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    object->close();
    // Sounds know their system by its handle, so they are found by comparing it. They leave the
    // registry too, which means tag texts and pictures handed out from them must not be used after
    // this call.
    auto orphans = registry().sounds.removeIf([&](const Sound& s) { return s.system() == handle; });
    for (auto& sound : orphans) releaseSound(*sound);
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system) {
  return guarded([&] {
    // The mixer thread does all periodic work; this only checks the handle.
    return registry().systems.find(handleOf(system)) ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
  });
}

FMOD_RESULT FMOD_System_GetOutputOpen(FMOD_SYSTEM* system, FMOD_BOOL* open) {
  return guarded([&] {
    auto object = registry().systems.find(handleOf(system));
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    if (!open) return FMOD_ERR_INVALID_PARAM;
    auto mixer = object->mixer();
    // No mixer is an error, while a mixer whose output is not open is a normal answer of 0.
    if (!mixer) return FMOD_ERR_UNINITIALIZED;
    *open = mixer->outputOpen() ? 1 : 0;
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_System_SetLoudness(FMOD_SYSTEM* system, int32_t mode) {
  return guarded([&] {
    auto object = registry().systems.find(handleOf(system));
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    // The mode goes into a sound's gain when FMOD_System_CreateSound works it out, so set it
    // before creating the sounds it is meant for.
    switch (mode) {
      case FMOD_LOUDNESS_OFF: object->setLoudnessMode(LoudnessMode::off); break;
      case FMOD_LOUDNESS_TRACK: object->setLoudnessMode(LoudnessMode::track); break;
      case FMOD_LOUDNESS_ALBUM: object->setLoudnessMode(LoudnessMode::album); break;
      default: return FMOD_ERR_INVALID_PARAM;
    }
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_System_SetLoudnessPreamp(FMOD_SYSTEM* system, float preampDb) {
  return guarded([&] {
    auto object = registry().systems.find(handleOf(system));
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    // Written so that NaN is refused too.
    if (!(preampDb >= FMOD_LOUDNESS_PREAMP_MIN && preampDb <= FMOD_LOUDNESS_PREAMP_MAX)) {
      return FMOD_ERR_INVALID_PARAM;
    }
    // Both limits are allowed values. Like the mode, the preamp is read when a sound is created.
    object->setLoudnessPreampDb(preampDb);
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Library_GetRuntimeInfo(char* text, int32_t size) {
  return guarded([&] {
    // At least one byte is needed for the terminator; this also keeps the subtraction below from
    // wrapping around.
    if (!text || size < 1) return FMOD_ERR_INVALID_PARAM;
    const std::string info = runtimeInfo();
    // A text that does not fit is cut and the call still succeeds: with size 10 and a text of 40
    // bytes, 9 are copied and the terminator goes to text[9].
    const size_t length = std::min(info.size(), static_cast<size_t>(size) - 1);
    info.copy(text, length);
    text[length] = '\0';
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_System_GetVersion(FMOD_SYSTEM* system, uint32_t* version) {
  return guarded([&] {
    if (!registry().systems.find(handleOf(system))) return FMOD_ERR_INVALID_HANDLE;
    if (!version) return FMOD_ERR_INVALID_PARAM;
    *version = kLibraryVersion;
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name_or_data, FMOD_MODE mode,
                                    FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
  return guarded([&] {
    const Handle systemHandle = handleOf(system);
    auto object = registry().systems.find(systemHandle);
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    // Extra creation info is not supported, so anything but null is refused. The name is taken as
    // a path in both modes.
    if (!name_or_data || !sound || exinfo) return FMOD_ERR_INVALID_PARAM;
    const std::string path = name_or_data;
    std::shared_ptr<Sound> created;
    // The mode is compared as a whole, not bit by bit, so a combination with other flags is
    // refused.
    if (mode == FMOD_TAGS_AND_LENGTH) {
      // Works without an output: titles and lengths can be read with no sound device.
      created = std::make_shared<Sound>(systemHandle, path, readSoundInfo(path), nullptr);
    } else if (mode == FMOD_SOFTWARE) {
      if (!object->mixer()) return FMOD_ERR_UNINITIALIZED;
      SoundInfo info;
      auto decoder = openDecoder(path, &info);  // one opening for both
      created = std::make_shared<Sound>(systemHandle, path, std::move(info), std::move(decoder));
      // The gain is fixed here, and playOnNewChannel copies it to the channel. The tags are read
      // through created because info has been moved from.
      created->setGain(loudnessFactor(readReplayGain(created->info()), object->loudnessMode(),
                                      object->loudnessPreampDb()));
    } else {
      return FMOD_ERR_INVALID_PARAM;
    }
    const Handle handle = registry().sounds.insert(std::move(created));
    if (handle == 0) return FMOD_ERR_MEMORY;
    *sound = pointerOf<FMOD_SOUND>(handle);
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid,
                                  FMOD_SOUND* sound, FMOD_BOOL paused, FMOD_CHANNEL** channel) {
  return guarded([&] {
    if (!registry().systems.find(handleOf(system))) return FMOD_ERR_INVALID_HANDLE;
    if (!channel || channelid != FMOD_CHANNEL_FREE) return FMOD_ERR_INVALID_PARAM;
    return playOnNewChannel(
        handleOf(system), sound,
        ChannelStart{.paused = paused != 0, .volume = 1.0f, .predecessor = nullptr}, channel);
  });
}

FMOD_RESULT FMOD_Channel_QueueSound(FMOD_CHANNEL* channel, FMOD_SOUND* sound, FMOD_CHANNEL** next) {
  return guarded([&] {
    auto before = registry().channels.find(handleOf(channel));
    if (!before) return FMOD_ERR_INVALID_HANDLE;
    if (!next) return FMOD_ERR_INVALID_PARAM;
    auto queued = registry().sounds.find(handleOf(sound));
    if (!queued) return FMOD_ERR_INVALID_HANDLE;
    // The volume is copied once, so later changes to the earlier channel do not carry over; the
    // sound's own gain still applies. The new channel is not paused itself, but a pause of its
    // predecessor holds it. If the predecessor is stopped before its end, this one ends without
    // playing; if it has already played out, this one starts at once.
    const ChannelStart start{.paused = false, .volume = before->volume(), .predecessor = before};
    return playOnNewChannel(queued->system(), sound, start, next);
  });
}

FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound) {
  return guarded([&] {
    auto object = registry().sounds.remove(handleOf(sound));
    // Once out of the registry the sound cannot be played again or released twice; its channels
    // are stopped after that.
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    releaseSound(*object);
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Sound_GetLength(FMOD_SOUND* sound, uint32_t* length, FMOD_TIMEUNIT lengthtype) {
  return guarded([&] {
    auto object = registry().sounds.find(handleOf(sound));
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    if (!length || lengthtype != FMOD_TIMEUNIT_MS) return FMOD_ERR_INVALID_PARAM;
    *length = object->info().lengthMs;
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Sound_GetTag(FMOD_SOUND* sound, const char* name, int32_t index, FMOD_TAG* tag) {
  return guarded([&] {
    auto object = registry().sounds.find(handleOf(sound));
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    if (!name || !tag || index < 0) return FMOD_ERR_INVALID_PARAM;
    const TagEntry* entry = object->info().findTag(name, index);
    if (!entry) return FMOD_ERR_TAGNOTFOUND;
    // The texts live in the sound object, which stays until FMOD_Sound_Release.
    FMOD_TAG found{};
    found.Type = FMOD_TAGTYPE_UNKNOWN;
    found.DataType = FMOD_TAGDATATYPE_STRING_UTF8;
    found.Name = entry->name.c_str();
    found.Data = entry->value.c_str();
    // The length leaves out the terminating zero: a value "abc" gives 3, though Data can also be
    // read as a C string.
    found.DataLen = static_cast<uint32_t>(entry->value.size());
    found.Updated = 0;
    *tag = found;
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Sound_GetPicture(FMOD_SOUND* sound, const void** data, uint32_t* length,
                                  const char** mimeType) {
  return guarded([&] {
    auto object = registry().sounds.find(handleOf(sound));
    if (!object) return FMOD_ERR_INVALID_HANDLE;
    if (!data || !length || !mimeType) return FMOD_ERR_INVALID_PARAM;
    const SoundInfo& info = object->info();
    // A sound without a picture is reported like a missing tag, and none of the three out-values
    // is touched.
    if (info.picture.empty()) return FMOD_ERR_TAGNOTFOUND;
    // The bytes live in the sound object, which stays until FMOD_Sound_Release.
    *data = info.picture.data();
    *length = static_cast<uint32_t>(info.picture.size());
    *mimeType = info.pictureType.c_str();
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Channel_GetPaused(FMOD_CHANNEL* channel, FMOD_BOOL* paused) {
  return withChannel(channel, [&](Channel& object) {
    if (!paused) return FMOD_ERR_INVALID_PARAM;
    *paused = object.paused() ? 1 : 0;
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, FMOD_BOOL paused) {
  return withChannel(channel, [&](Channel& object) {
    object.setPaused(paused != 0);
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Channel_GetVolume(FMOD_CHANNEL* channel, float* volume) {
  return withChannel(channel, [&](Channel& object) {
    if (!volume) return FMOD_ERR_INVALID_PARAM;
    *volume = object.volume();
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, float volume) {
  return withChannel(channel, [&](Channel& object) {
    // The clamp in Channel::setVolume would let NaN through into the mix. Other values out of
    // range are accepted and clamped: 1.5 becomes 1 and -1 becomes 0.
    if (std::isnan(volume)) return FMOD_ERR_INVALID_FLOAT;
    object.setVolume(volume);
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Channel_GetPosition(FMOD_CHANNEL* channel, uint32_t* position,
                                     FMOD_TIMEUNIT postype) {
  return withChannel(channel, [&](Channel& object) {
    // The position is the one being heard, not the one mixed ahead; a channel that has played out
    // reports its full length.
    if (!position || postype != FMOD_TIMEUNIT_MS) return FMOD_ERR_INVALID_PARAM;
    *position = object.positionMs();
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Channel_SetPosition(FMOD_CHANNEL* channel, uint32_t position,
                                     FMOD_TIMEUNIT postype) {
  return withChannel(channel, [&](Channel& object) {
    if (postype != FMOD_TIMEUNIT_MS) return FMOD_ERR_INVALID_PARAM;
    // A position at or past a known length ends the channel as if it had played out: with a length
    // of 3000 ms, 3000 does so and 2999 seeks. On a channel that has ended the call changes
    // nothing and still returns FMOD_OK.
    object.setPositionMs(position);
    return FMOD_OK;
  });
}

FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isplaying) {
  return withChannel(channel, [&](Channel& object) {
    // A paused channel still counts as playing, and so does a queued one waiting for its turn. One
    // retired by stopChannels gets FMOD_ERR_INVALID_HANDLE instead of 0.
    if (!isplaying) return FMOD_ERR_INVALID_PARAM;
    *isplaying = object.isPlaying() ? 1 : 0;
    return FMOD_OK;
  });
}

}  // extern "C"
