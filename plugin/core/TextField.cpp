// TextField.cpp: copying text into the host's fixed-size text fields.
#include "plugin/core/TextField.h"

#include <cstring>

void CopyTextField(char* Field, std::size_t FieldSize, std::string_view Text) noexcept {
  if (Field == nullptr || FieldSize == 0) return;
  std::size_t length = Text.size();
  if (length > FieldSize - 1) {
    length = FieldSize - 1;
    // Step back over continuation bytes so that no character is split.
    while (length > 0 && (static_cast<unsigned char>(Text[length]) & 0xC0) == 0x80) --length;
  }
  std::memset(Field, 0, FieldSize);
  std::memcpy(Field, Text.data(), length);
}
