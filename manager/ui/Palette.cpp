// Palette.cpp: the colour of every palette index.
#include "ui/Palette.h"

#include <array>
#include <cstddef>

#include "FarColor.h"

namespace lv {
namespace {

constexpr std::array<uint8_t, COL_LASTPALETTECOLOR> kPalette = {
    0x3F, 0x0F, 0x3E, 0x0E, 0x3F, 0x3F, 0x38,        // menu: text .. disabled text
    0x0F, 0x30, 0x07,                                // key bar number, key bar text, command line
    0x1B, 0x1E, 0x1F, 0x1B, 0x30, 0x3E, 0x1B, 0x30,  // panel: text .. selected title
    0x1E, 0x1B, 0x1B,                                // panel column title, total info, box
    0x70, 0x7F, 0x70, 0x70, 0x7F, 0x30, 0x70, 0x30,  // dialog: text .. selected button
    0x74, 0x34, 0x78,                                // dialog hot keys, disabled
    0x4F, 0x4E, 0x4F, 0x4F, 0x4F, 0x70, 0x4E, 0x74,  // warning dialog: text .. hot key
    0x48,                                            // warning dialog disabled
    0x07,                                            // command line on the user screen
    0x1B, 0x30, 0x1B, 0x30,                          // viewer text and status, editor
    0x30, 0x3F, 0x3E, 0x0E, 0x3F, 0x3F,              // help
};

}  // namespace

uint8_t paletteColor(int index) {
  if (index < 0 || index >= COL_LASTPALETTECOLOR) return 0x07;
  return kPalette[static_cast<std::size_t>(index)];
}

}  // namespace lv
