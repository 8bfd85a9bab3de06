// fmodtypes.h: types and constants of the audio API (sound/ implements it, the plugin calls it).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opaque handles. They are checked ids, not pointers: a nil, stale or foreign handle makes a
// call fail with FMOD_ERR_INVALID_HANDLE and touch nothing.
typedef struct FMOD_SYSTEM FMOD_SYSTEM;
typedef struct FMOD_SOUND FMOD_SOUND;
typedef struct FMOD_CHANNEL FMOD_CHANNEL;

typedef int32_t FMOD_BOOL;  // 0 false, anything else true; the library returns 0 or 1

typedef uint32_t FMOD_MODE;
#define FMOD_DEFAULT 0x00000000u
#define FMOD_LOOP_OFF 0x00000001u
#define FMOD_SOFTWARE 0x00000040u      // play the whole sound once
#define FMOD_CREATESTREAM 0x00000080u  // stream from the file while playing
#define FMOD_OPENONLY 0x00002000u      // read tags and length only; decode nothing
#define FMOD_TAGS_AND_LENGTH (FMOD_SOFTWARE | FMOD_CREATESTREAM | FMOD_OPENONLY)  // 0x20C0

typedef uint32_t FMOD_TIMEUNIT;
#define FMOD_TIMEUNIT_MS 0x00000001u

typedef uint32_t FMOD_INITFLAGS;
#define FMOD_INIT_NORMAL 0x00000000u

typedef int32_t FMOD_CHANNELINDEX;
#define FMOD_CHANNEL_FREE (-1)

#define FMOD_MAX_CHANNELS 32

typedef struct FMOD_CREATESOUNDEXINFO FMOD_CREATESOUNDEXINFO;  // never used: always null

typedef enum FMOD_TAGTYPE {
  FMOD_TAGTYPE_UNKNOWN = 0,
  FMOD_TAGTYPE_ID3V1,
  FMOD_TAGTYPE_ID3V2,
  FMOD_TAGTYPE_VORBISCOMMENT,
  FMOD_TAGTYPE_APE,
  FMOD_TAGTYPE_MP4,
  FMOD_TAGTYPE_RIFF,
  FMOD_TAGTYPE_MODULE,
  FMOD_TAGTYPE_OTHER
} FMOD_TAGTYPE;

typedef enum FMOD_TAGDATATYPE {
  FMOD_TAGDATATYPE_BINARY = 0,
  FMOD_TAGDATATYPE_STRING_UTF8
} FMOD_TAGDATATYPE;

// A tag as GetTag returns it. Data is always zero-terminated UTF-8 text that stays valid until
// the sound is released; DataLen counts its bytes without the terminator.
typedef struct FMOD_TAG {
  FMOD_TAGTYPE Type;
  FMOD_TAGDATATYPE DataType;
  const char* Name;
  const char* Data;
  uint32_t DataLen;
  FMOD_BOOL Updated;
} FMOD_TAG;

#ifdef __cplusplus
}  // extern "C"
static_assert(FMOD_TAGS_AND_LENGTH == 0x20C0u, "open-only mode value");
#endif
