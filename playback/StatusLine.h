// StatusLine.h: the text of the status line and the display width of console text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "[ " + "mm:ss/mm:ss | n/count | title", cut or filled with spaces, + " ]": exactly Width
// display columns for a Width of at least 4. Minutes are not capped. The text is cut at a
// character boundary; when a double-width character does not fit, a space takes its place.
std::string StatusLineText(int Width, std::uint32_t MS, std::uint32_t LenMS,
                           std::int32_t PlaylistIndex, std::size_t PlaylistCount,
                           std::string_view Title);

// Display columns the host gives the text: a byte that is not part of valid UTF-8 and a
// control character each take one column, combining marks none, wide characters two.
int TextColumns(std::string_view Text);
// The longest start of Text that takes at most Columns display columns.
std::string_view CutToColumns(std::string_view Text, int Columns);
