// Wait.h: waiting for a condition that another thread or process brings about.
#pragma once

#include <chrono>
#include <functional>

namespace lirovanto::testsupport {

// How long a wait may last at most: a guard against hangs on a slow, busy machine, never a
// speed check.
inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(60);

// Checks `done` every `every` until it holds, and returns as soon as it does; false when it
// still does not hold after `limit`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit,
                std::chrono::milliseconds every = std::chrono::milliseconds(5));

}  // namespace lirovanto::testsupport
