// TextField.h: copying text into the host's fixed-size, zero-terminated text fields.
#pragma once

#include <cstddef>
#include <string_view>

// Copies Text into Field (FieldSize bytes with its terminator), cut at a UTF-8 character
// boundary when it does not fit. Zero-fills the rest.
void CopyTextField(char* Field, std::size_t FieldSize, std::string_view Text) noexcept;
