// Palette.h: the host's colour palette (classic blue console look), indexed by COL_* of
// host/FarColor.h. Values are console attributes.
#pragma once

#include <cstdint>

namespace lv {

uint8_t paletteColor(int index);  // 0x07 for an index outside the palette

}  // namespace lv
