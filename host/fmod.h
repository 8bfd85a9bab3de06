// fmod.h: the 18 calls of the audio API and our extensions. sound/ exports them from its shared library; the
// plugin resolves them at run time with dlsym through the FMOD_API table below.
#pragma once

#include "fmoderrors.h"
#include "fmodtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FMOD_EXPORT __attribute__((visibility("default")))
#else
#define FMOD_EXPORT
#endif

// Every call is safe from any thread, never calls back, and returns quickly. A failing call
// leaves its out-values as they were.
#define FMOD_API_CALLS(X)                                                                          \
  X(FMOD_System_Create, (FMOD_SYSTEM * *system))                                                   \
  X(FMOD_System_Init,                                                                              \
    (FMOD_SYSTEM * system, int32_t maxchannels, FMOD_INITFLAGS flags, void* extradriverdata))      \
  X(FMOD_System_Close, (FMOD_SYSTEM * system))                                                     \
  X(FMOD_System_Release, (FMOD_SYSTEM * system))                                                   \
  X(FMOD_System_Update, (FMOD_SYSTEM * system))                                                    \
  X(FMOD_System_GetVersion, (FMOD_SYSTEM * system, uint32_t * version))                            \
  X(FMOD_System_CreateSound, (FMOD_SYSTEM * system, const char* name_or_data, FMOD_MODE mode,      \
                              FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound))                 \
  X(FMOD_System_PlaySound, (FMOD_SYSTEM * system, FMOD_CHANNELINDEX channelid, FMOD_SOUND * sound, \
                            FMOD_BOOL paused, FMOD_CHANNEL * *channel))                            \
  X(FMOD_Sound_Release, (FMOD_SOUND * sound))                                                      \
  X(FMOD_Sound_GetLength, (FMOD_SOUND * sound, uint32_t * length, FMOD_TIMEUNIT lengthtype))       \
  X(FMOD_Sound_GetTag, (FMOD_SOUND * sound, const char* name, int32_t index, FMOD_TAG* tag))       \
  X(FMOD_Channel_GetPaused, (FMOD_CHANNEL * channel, FMOD_BOOL * paused))                          \
  X(FMOD_Channel_SetPaused, (FMOD_CHANNEL * channel, FMOD_BOOL paused))                            \
  X(FMOD_Channel_GetVolume, (FMOD_CHANNEL * channel, float* volume))                               \
  X(FMOD_Channel_SetVolume, (FMOD_CHANNEL * channel, float volume))                                \
  X(FMOD_Channel_GetPosition,                                                                      \
    (FMOD_CHANNEL * channel, uint32_t * position, FMOD_TIMEUNIT postype))                          \
  X(FMOD_Channel_SetPosition, (FMOD_CHANNEL * channel, uint32_t position, FMOD_TIMEUNIT postype))  \
  X(FMOD_Channel_IsPlaying, (FMOD_CHANNEL * channel, FMOD_BOOL * isplaying))

// Our own calls beside the 18, with the same rules.
// FMOD_System_GetOutputOpen: *open is 1 while the initialised system's output plays, 0 while
// it has none (it failed; the system holds every position and opens it again as soon as it
// can). FMOD_ERR_UNINITIALIZED before Init and after Close.
// FMOD_System_SetLoudness: how the sounds the system creates from now on are levelled by their
// ReplayGain tags (REPLAYGAIN_* of ID3, Vorbis comments and APE, Opus R128 gains): one of
// FMOD_LOUDNESS_*. A sound keeps the factor it was created with; its peak values keep it from
// clipping, and a sound without such tags plays unchanged. The default is FMOD_LOUDNESS_OFF.
// FMOD_ERR_INVALID_PARAM for another mode. Works before Init.
// FMOD_System_SetLoudnessPreamp: dB added to the tags' gain of the sounds created from now on
// while a mode other than FMOD_LOUDNESS_OFF is set (the peak values still keep them from
// clipping; sounds without such tags still play unchanged), FMOD_LOUDNESS_PREAMP_MIN to
// FMOD_LOUDNESS_PREAMP_MAX. The default is 0. FMOD_ERR_INVALID_PARAM outside that range.
// Works before Init.
// FMOD_Channel_QueueSound: plays `sound` on a new channel, *next, whose first frame follows
// the last frame of `channel` with nothing between them (gapless). *next starts at the volume
// `channel` has now, waits while `channel` still plays and holds while `channel` is paused
// (until `channel` is released); when `channel` is given up before its end (its sound
// released) *next ends as well, unheard. A channel that has ended already is followed at once.
// Release `sound` to drop what is queued.
// FMOD_Library_GetRuntimeInfo: a few lines of text about the library as it runs here, for a
// program's --version: the automatic outputs that open now (so it takes as long as opening
// them) and the versions of the decoding libraries loaded. Written into text (at most size
// bytes, always terminated, cut short when too long). FMOD_ERR_INVALID_PARAM for a null text
// or a size below 1. Needs no system.
// FMOD_Sound_GetPicture: the picture the sound's file holds as its cover (the one marked as the
// front cover, else the first; none above 16 MiB): *data points at its bytes, *length counts
// them and *mimeType names its format ("image/jpeg", "image/png", ...; "" when not known).
// They stay valid until the sound is released. FMOD_ERR_TAGNOTFOUND when the file holds none;
// FMOD_ERR_INVALID_PARAM for a null out-value. Works on a sound opened for its tags only.
#define FMOD_API_EXTENSION_CALLS(X)                                                              \
  X(FMOD_System_GetOutputOpen, (FMOD_SYSTEM * system, FMOD_BOOL * open))                         \
  X(FMOD_System_SetLoudness, (FMOD_SYSTEM * system, int32_t mode))                               \
  X(FMOD_Channel_QueueSound, (FMOD_CHANNEL * channel, FMOD_SOUND * sound, FMOD_CHANNEL * *next)) \
  X(FMOD_Library_GetRuntimeInfo, (char* text, int32_t size))                                     \
  X(FMOD_Sound_GetPicture,                                                                       \
    (FMOD_SOUND * sound, const void** data, uint32_t* length, const char** mimeType))            \
  X(FMOD_System_SetLoudnessPreamp, (FMOD_SYSTEM * system, float preampDb))

// The modes of FMOD_System_SetLoudness: as recorded, by the track's gain (else the album's),
// by the album's gain (else the track's).
#define FMOD_LOUDNESS_OFF 0
#define FMOD_LOUDNESS_TRACK 1
#define FMOD_LOUDNESS_ALBUM 2
// The range of FMOD_System_SetLoudnessPreamp, in dB.
#define FMOD_LOUDNESS_PREAMP_MIN -15
#define FMOD_LOUDNESS_PREAMP_MAX 15

// Every call: the 18 and the extensions.
#define FMOD_API_ALL_CALLS(X) FMOD_API_CALLS(X) FMOD_API_EXTENSION_CALLS(X)

#define FMOD_DECLARE_CALL(name, params) FMOD_EXPORT FMOD_RESULT name params;
FMOD_API_ALL_CALLS(FMOD_DECLARE_CALL)
#undef FMOD_DECLARE_CALL

// The calls as a table of pointers, filled by dlsym from the library's file.
#define FMOD_DECLARE_POINTER(name, params) FMOD_RESULT(*name) params;
typedef struct FMOD_API {
  FMOD_API_ALL_CALLS(FMOD_DECLARE_POINTER)
} FMOD_API;
#undef FMOD_DECLARE_POINTER

// File name of the shared library that implements the calls.
#define FMOD_LIBRARY_NAME "liblirovanto-sound.so"

#ifdef __cplusplus
}  // extern "C"
#endif
