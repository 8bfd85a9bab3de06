// tracker_module.cpp: the four-channel module of tracker_module.h.
#include "tracker_module.h"

#include <algorithm>

namespace lirovanto::sound::testing {

std::string trackerModule(const std::string& title) {
  std::string mod(20, '\0');
  mod.replace(0, std::min<size_t>(title.size(), 20), title.substr(0, 20));
  const int sampleWords = 64;  // one sample: a square wave, 128 bytes, looped
  for (int s = 0; s < 31; ++s) {
    std::string header(30, '\0');
    if (s == 0) {
      header.replace(0, 4, "tone");
      header[22] = static_cast<char>(sampleWords >> 8);
      header[23] = static_cast<char>(sampleWords & 0xFF);
      header[25] = 64;                                   // volume
      header[28] = static_cast<char>(sampleWords >> 8);  // loop the whole sample
      header[29] = static_cast<char>(sampleWords & 0xFF);
    }
    mod += header;
  }
  mod.push_back(1);  // song length: one position
  mod.push_back(127);
  std::string order(128, '\0');
  mod += order;
  mod += "M.K.";
  std::string pattern(64 * 4 * 4, '\0');
  // Row 0, channel 0: sample 1, period 214 (C-3).
  pattern[0] = 0;
  pattern[1] = static_cast<char>(214);
  pattern[2] = 0x10;
  mod += pattern;
  for (int i = 0; i < sampleWords * 2; ++i)
    mod.push_back(static_cast<char>(i < sampleWords ? 100 : -100));
  return mod;
}

}  // namespace lirovanto::sound::testing
