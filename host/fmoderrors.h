// fmoderrors.h: result codes of the audio API and their one-line descriptions.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Numbers the results of the audio API and turns each number into one English sentence. The values
// come from position: success is zero and each later name is one higher, so the list runs without
// gaps from 0 to 78. FMOD_ErrorString picks the sentence with a switch over the same names and
// keeps no state, so it can be called at any time. A new code has to go into the list and the
// switch, and the count and the closing assertion change with it.
typedef enum FMOD_RESULT {
  FMOD_OK = 0,
  // No value is written from here on, so a name inserted in the middle raises all those below it.
  // Code built against the old numbers would then read the wrong meaning.
  FMOD_ERR_ALREADYLOCKED,
  FMOD_ERR_BADCOMMAND,
  FMOD_ERR_CHANNEL_ALLOC,
  FMOD_ERR_CHANNEL_STOLEN,
  FMOD_ERR_DSP_CONNECTION,
  FMOD_ERR_DSP_FORMAT,
  FMOD_ERR_DSP_NOTFOUND,
  FMOD_ERR_DSP_RUNNING,
  FMOD_ERR_DSP_TOOMANYCONNECTIONS,
  // The file codes are adjacent, 10 to 17, ending with FMOD_ERR_FILE_NOTREGULAR.
  FMOD_ERR_FILE_BAD,
  FMOD_ERR_FILE_COULDNOTSEEK,
  FMOD_ERR_FILE_DISKEJECTED,
  FMOD_ERR_FILE_EOF,
  FMOD_ERR_FILE_NOTFOUND,
  FMOD_ERR_FILE_UNWANTED,
  FMOD_ERR_FILE_ACCESS,
  FMOD_ERR_FILE_NOTREGULAR,
  FMOD_ERR_FORMAT,
  FMOD_ERR_CODEC,
  // Network failures sit in two separate runs, 20 to 24 here and FMOD_ERR_NET_CONNECT onwards, 43
  // to 46. A check for network trouble has to cover both.
  FMOD_ERR_HTTP,
  FMOD_ERR_HTTP_ACCESS,
  FMOD_ERR_HTTP_PROXY_AUTH,
  FMOD_ERR_HTTP_SERVER_ERROR,
  FMOD_ERR_HTTP_TIMEOUT,
  // Three setup codes are easy to mix up: 25 here means not set up for this call, 26 set up
  // already, and FMOD_ERR_UNINITIALIZED, 70, not set up yet.
  FMOD_ERR_INITIALIZATION,
  FMOD_ERR_INITIALIZED,
  FMOD_ERR_INTERNAL,
  FMOD_ERR_INVALID_ADDRESS,
  FMOD_ERR_INVALID_FLOAT,
  // One code covers both a handle that is not valid and one whose object is gone, so a caller
  // cannot tell the two apart.
  FMOD_ERR_INVALID_HANDLE,
  FMOD_ERR_INVALID_PARAM,
  FMOD_ERR_INVALID_POSITION,
  FMOD_ERR_INVALID_SPEAKER,
  FMOD_ERR_INVALID_SYNCPOINT,
  FMOD_ERR_INVALID_VECTOR,
  FMOD_ERR_MAXAUDIBLE,
  FMOD_ERR_MEMORY,
  FMOD_ERR_MEMORY_CANTPOINT,
  FMOD_ERR_NEEDS2D,
  FMOD_ERR_NEEDS3D,
  FMOD_ERR_NEEDSHARDWARE,
  FMOD_ERR_NEEDSSOFTWARE,
  FMOD_ERR_NET_CONNECT,
  FMOD_ERR_NET_SOCKET_ERROR,
  FMOD_ERR_NET_URL,
  FMOD_ERR_NET_WOULD_BLOCK,
  FMOD_ERR_NOTREADY,
  FMOD_ERR_OUTPUT_ALLOCATED,
  FMOD_ERR_OUTPUT_CREATEBUFFER,
  FMOD_ERR_OUTPUT_DRIVERCALL,
  FMOD_ERR_OUTPUT_ENUMERATION,
  FMOD_ERR_OUTPUT_FORMAT,
  FMOD_ERR_OUTPUT_INIT,
  FMOD_ERR_OUTPUT_NOHARDWARE,
  FMOD_ERR_OUTPUT_NOSOFTWARE,
  FMOD_ERR_PAN,
  FMOD_ERR_PLUGIN,
  FMOD_ERR_PLUGIN_INSTANCES,
  FMOD_ERR_PLUGIN_MISSING,
  FMOD_ERR_PLUGIN_RESOURCE,
  FMOD_ERR_RECORD,
  FMOD_ERR_REVERB_INSTANCE,
  FMOD_ERR_SUBSOUND_ALLOCATED,
  FMOD_ERR_SUBSOUND_CANTMOVE,
  FMOD_ERR_SUBSOUND_MODE,
  FMOD_ERR_SUBSOUNDS,
  FMOD_ERR_TAGNOTFOUND,
  FMOD_ERR_TOOMANYCHANNELS,
  FMOD_ERR_UNIMPLEMENTED,
  FMOD_ERR_UNINITIALIZED,
  FMOD_ERR_UNSUPPORTED,
  FMOD_ERR_UPDATE,
  FMOD_ERR_VERSION,
  // The event codes close the list, 74 to 78. A code added after them leaves the existing numbers
  // as they are.
  FMOD_ERR_EVENT_FAILED,
  FMOD_ERR_EVENT_INFOONLY,
  FMOD_ERR_EVENT_INTERNAL,
  FMOD_ERR_EVENT_MAXSTREAMS,
  FMOD_ERR_EVENT_NOTFOUND
} FMOD_RESULT;

// One more than the highest code, because counting starts at 0: 78 + 1 = 79. The preprocessor
// cannot count enumerators, so the number is kept by hand.
#define FMOD_RESULT_COUNT 79

// Being static inline, it gives each source file that includes the header its own copy, so the
// linker sees no duplicate definitions. The result is a string literal: it lives as long as the
// program, and the caller must not free or change it.
static inline const char* FMOD_ErrorString(FMOD_RESULT result) {
  // Without a default label, a compiler that warns about unhandled enumerators can point out a
  // code that has no sentence.
  switch (result) {
    // Success has a sentence too, so a caller may log a result without testing it first.
    case FMOD_OK: return "No error.";
    case FMOD_ERR_ALREADYLOCKED: return "The resource is locked already.";
    case FMOD_ERR_BADCOMMAND: return "The call is not allowed for this kind of object.";
    case FMOD_ERR_CHANNEL_ALLOC: return "No free channel is left to play on.";
    case FMOD_ERR_CHANNEL_STOLEN: return "The channel was taken over by another sound.";
    case FMOD_ERR_DSP_CONNECTION: return "The effect units could not be connected.";
    case FMOD_ERR_DSP_FORMAT: return "The effect unit does not accept this sample format.";
    case FMOD_ERR_DSP_NOTFOUND: return "No such effect unit.";
    case FMOD_ERR_DSP_RUNNING: return "The effect unit is busy and cannot be changed now.";
    case FMOD_ERR_DSP_TOOMANYCONNECTIONS: return "The effect unit has too many connections.";
    case FMOD_ERR_FILE_BAD: return "The file could not be read; it may be damaged.";
    case FMOD_ERR_FILE_COULDNOTSEEK: return "Seeking in the file failed.";
    case FMOD_ERR_FILE_DISKEJECTED: return "The medium holding the file went away.";
    case FMOD_ERR_FILE_EOF: return "The file ended sooner than expected.";
    case FMOD_ERR_FILE_NOTFOUND: return "The file does not exist.";
    case FMOD_ERR_FILE_UNWANTED: return "The file is not wanted here.";
    case FMOD_ERR_FILE_ACCESS: return "Permission to read the file is denied.";
    case FMOD_ERR_FILE_NOTREGULAR: return "The name is a folder, a pipe or a device, not a file.";
    case FMOD_ERR_FORMAT: return "The file is not in an audio format that can be played.";
    case FMOD_ERR_CODEC: return "The audio data could not be decoded.";
    case FMOD_ERR_HTTP: return "A network transfer failed.";
    case FMOD_ERR_HTTP_ACCESS: return "The network resource refused access.";
    case FMOD_ERR_HTTP_PROXY_AUTH: return "The proxy asked for credentials.";
    case FMOD_ERR_HTTP_SERVER_ERROR: return "The remote server reported an error.";
    case FMOD_ERR_HTTP_TIMEOUT: return "The network transfer timed out.";
    case FMOD_ERR_INITIALIZATION: return "The sound system was not set up for this call.";
    case FMOD_ERR_INITIALIZED: return "The sound system is set up already.";
    case FMOD_ERR_INTERNAL: return "An internal error occurred in the sound system.";
    case FMOD_ERR_INVALID_ADDRESS: return "An address given is not valid.";
    case FMOD_ERR_INVALID_FLOAT: return "A number given is not a finite value.";
    case FMOD_ERR_INVALID_HANDLE: return "The handle is not valid, or its object is gone.";
    case FMOD_ERR_INVALID_PARAM: return "A parameter is out of range or not allowed.";
    case FMOD_ERR_INVALID_POSITION: return "The position lies outside the sound.";
    case FMOD_ERR_INVALID_SPEAKER: return "No such speaker.";
    case FMOD_ERR_INVALID_SYNCPOINT: return "No such sync point.";
    case FMOD_ERR_INVALID_VECTOR: return "A vector given is not valid.";
    case FMOD_ERR_MAXAUDIBLE: return "Too many sounds are audible at once.";
    case FMOD_ERR_MEMORY: return "Out of memory.";
    case FMOD_ERR_MEMORY_CANTPOINT: return "The data cannot be used in place.";
    case FMOD_ERR_NEEDS2D: return "The call needs a two-dimensional sound.";
    case FMOD_ERR_NEEDS3D: return "The call needs a three-dimensional sound.";
    case FMOD_ERR_NEEDSHARDWARE: return "The call needs hardware mixing.";
    case FMOD_ERR_NEEDSSOFTWARE: return "The call needs software mixing.";
    case FMOD_ERR_NET_CONNECT: return "The network connection failed.";
    case FMOD_ERR_NET_SOCKET_ERROR: return "A network socket error occurred.";
    case FMOD_ERR_NET_URL: return "The address could not be resolved.";
    case FMOD_ERR_NET_WOULD_BLOCK: return "The network operation would block.";
    case FMOD_ERR_NOTREADY: return "The object is not ready yet.";
    case FMOD_ERR_OUTPUT_ALLOCATED: return "The audio device is in use by another program.";
    case FMOD_ERR_OUTPUT_CREATEBUFFER: return "The output buffer could not be created.";
    case FMOD_ERR_OUTPUT_DRIVERCALL: return "The audio driver reported an error.";
    case FMOD_ERR_OUTPUT_ENUMERATION: return "The audio devices could not be listed.";
    case FMOD_ERR_OUTPUT_FORMAT: return "The output does not accept the sample format.";
    case FMOD_ERR_OUTPUT_INIT: return "No audio output could be opened.";
    case FMOD_ERR_OUTPUT_NOHARDWARE: return "No audio hardware was found.";
    case FMOD_ERR_OUTPUT_NOSOFTWARE: return "The output cannot mix in software.";
    case FMOD_ERR_PAN: return "Panning is not possible here.";
    case FMOD_ERR_PLUGIN: return "A codec or output module failed.";
    case FMOD_ERR_PLUGIN_INSTANCES: return "Too many instances of a module.";
    case FMOD_ERR_PLUGIN_MISSING: return "A needed codec or output module is missing.";
    case FMOD_ERR_PLUGIN_RESOURCE: return "A module could not get a resource it needs.";
    case FMOD_ERR_RECORD: return "Recording failed.";
    case FMOD_ERR_REVERB_INSTANCE: return "No such reverb instance.";
    case FMOD_ERR_SUBSOUND_ALLOCATED: return "The sub-sound belongs to another parent.";
    case FMOD_ERR_SUBSOUND_CANTMOVE: return "The sub-sound cannot be moved.";
    case FMOD_ERR_SUBSOUND_MODE: return "The sub-sound's mode does not match its parent's.";
    case FMOD_ERR_SUBSOUNDS: return "The call is not allowed on a sound with sub-sounds.";
    case FMOD_ERR_TAGNOTFOUND: return "The file has no such tag.";
    case FMOD_ERR_TOOMANYCHANNELS: return "More channels were asked for than are available.";
    case FMOD_ERR_UNIMPLEMENTED: return "This is not implemented.";
    case FMOD_ERR_UNINITIALIZED: return "The sound system has not been set up yet.";
    case FMOD_ERR_UNSUPPORTED: return "The operation is not supported.";
    case FMOD_ERR_UPDATE: return "The periodic update failed.";
    case FMOD_ERR_VERSION: return "The file was made by an unsupported version.";
    case FMOD_ERR_EVENT_FAILED: return "The event failed.";
    case FMOD_ERR_EVENT_INFOONLY: return "The event is for information only.";
    case FMOD_ERR_EVENT_INTERNAL: return "An internal event error occurred.";
    case FMOD_ERR_EVENT_MAXSTREAMS: return "The event has too many streams.";
    case FMOD_ERR_EVENT_NOTFOUND: return "No such event.";
  }
  // Reached by a number that has no name in the list, such as 79. The function therefore returns
  // text for it as well, and not a null pointer.
  return "Unknown error.";
}

#ifdef __cplusplus
}  // extern "C"
// A name inserted above the last one would make it 79 and stop the build. The check stands inside
// the C++ block, so a plain C build skips it. It compares with a written 78, not with the count
// macro.
static_assert(FMOD_ERR_EVENT_NOTFOUND == 78, "79 result codes, 0 to 78");
#endif
