// PlayerTesting.h: switches of the playback engine for tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fmod.h"

// When Api is set, PlayerInit installs it instead of loading the sound library (null: load
// the library again). The table must stay valid until PlayerDone.
void PlayerTestUseApi(const FMOD_API* Api);
// Whether PlayerInit starts the monitor thread (default true). Tests that drive the monitor by
// hand call PlayerMonitorPass themselves.
void PlayerTestRunMonitor(bool Run);
// The deepest stack use of the last monitor thread that PlayerDone ended, in bytes.
std::size_t PlayerTestMonitorStackUsed();
// Whether the monitor thread sleeps until the engine wakes it (nothing plays).
bool PlayerTestMonitorSleeping();
// A new shuffle round generator seeded with Seed, so that a test knows the orders it gives.
void PlayerTestSeedShuffle(std::uint32_t Seed);
