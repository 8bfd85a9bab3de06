// SettingCheck.h: the check of a number the player reads from the registry. A value typed
// with the registry tool may be anything; one outside its range is replaced by a fallback and
// noted once per run, in the trace and in the status line.
#pragma once

#include <cstdint>

// A stored number as the registry tool writes it: a negative number typed there is stored as
// its 32-bit two's complement.
std::int64_t SignedSetting(std::uint32_t Stored);

// Value when it lies within Low to High; else Fallback, with the bad value noted (once for
// each Name until ForgetBadSettings).
std::int64_t CheckedSetting(const char* Name, std::int64_t Value, std::int64_t Low,
                            std::int64_t High, std::int64_t Fallback);

// A new run notes bad values again. Called by PlayerInit before the settings are read.
void ForgetBadSettings();
