// Trace.h: the plugin's trace log (a text file of function entries, exits and notes) and the
// shared string helper LoopStr.
//
// TraceLog is the only way in. The settings ("TraceEnabled", "TraceFileName",
// "TraceFromSeverity") are read from the registry key \Software\Far\Plugins\Lirovanto the
// first time a record is logged, and again on every record while that key is missing;
// TraceSetOptions (the configuration dialog) changes them at once. All
// state lives in this module and is shared by every thread under one re-entrant lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

enum TTraceType : std::uint8_t {
  trInformation = 0,
  trHint = 1,
  trFunctionEnter = 2,
  trFunctionLeave = 3,
  trDebug = 4,
  trDebugNoHeader = 5,
  trRaise = 6,
};

// Writes one record. Never reports a failure; only trRaise ends in an exception
// (std::runtime_error with TraceStr as its message) after the record is written.
void TraceLog(std::string_view TraceStr, TTraceType TraceType, std::string_view TraceId,
              std::uint8_t Severity);

// Whether a record of Severity would be written now (the settings are read first, as by
// TraceLog). A caller on a hot path asks before it builds a record's text, and then skips
// the records of both ends of a function alike.
bool TraceWanted(std::uint8_t Severity);

// Reads the settings from the registry. TraceLog calls it while the settings are not read.
void TraceInit();

// Records of a lower severity are left out unless the registry says otherwise.
inline constexpr std::uint8_t TraceDefaultFromSeverity = 65;

// The settings as the configuration dialog shows them.
struct TTraceOptions {
  bool Enabled = false;
  std::uint8_t FromSeverity = TraceDefaultFromSeverity;
  std::string FileName;  // the file written; the default one when none is named
};
// The settings as the registry holds them, with the defaults for what it lacks.
TTraceOptions TraceGetOptions();
// Stores Options (a FileName that is empty or the default one names none) and follows them
// from the next record on. False when they could not be stored; they are followed anyway.
bool TraceSetOptions(const TTraceOptions& Options);

// Str repeated Count times; empty for a Count of 0 or less.
std::string LoopStr(std::string_view Str, int Count);

// ---- For tests ------------------------------------------------------------------------------

// The clock gives the local date and time of a record's header; nullptr restores the system
// clock.
using TTraceClock = std::tm (*)();
void TraceSetClock(TTraceClock Clock);

// Back to the state at load: defaults, empty path, settings not read, system clock, and the
// locale read again from the environment at the next record.
void TraceReset();

// Where the trace goes when the registry names no file: $XDG_STATE_HOME/lirovanto/
// Lirovanto.trace, else ~/.local/state/lirovanto/Lirovanto.trace.
std::string TraceDefaultFileName();
