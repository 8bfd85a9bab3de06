// StatusLine.h: the text of the status line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "[ " + "mm:ss/mm:ss | n/count | title", with "vol% | " before the title for a Volume of 0 or
// more, cut or filled with spaces, + " ]": exactly Width
// display columns for a Width of at least 4. Minutes are not capped. The text is cut at a
// character boundary; when a double-width character does not fit, a space takes its place.
std::string StatusLineText(int Width, std::uint32_t MS, std::uint32_t LenMS,
                           std::int32_t PlaylistIndex, std::size_t PlaylistCount,
                           std::string_view Title, std::int32_t Volume = -1);

// Display columns the host gives the text, and its longest start that takes at most Columns:
// the console text contract of ConsoleText.h, under the plugin's names.
int TextColumns(std::string_view Text);
std::string_view CutToColumns(std::string_view Text, int Columns);
