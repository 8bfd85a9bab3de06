// Wait.cpp: polling a condition up to a limit.
#include "testsupport/Wait.h"

#include <thread>

namespace lirovanto::testsupport {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds every) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace lirovanto::testsupport
