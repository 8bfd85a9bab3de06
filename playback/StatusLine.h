// StatusLine.h: the text of the status line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "playback/PlayerControl.h"

// What the status line tells.
struct TStatus {
  TPlayerState State = TPlayerState::Sounding;
  std::uint32_t MS = 0, LenMS = 0;  // position and length; not shown when stopped
  std::int32_t Index = -1;          // the current entry; shown as "-" when not in the list
  std::size_t Count = 0;
  std::string_view Title;  // the title, or a note in its place
  // The part of Title that names a file (npos: none): on a line too short for the whole,
  // shortened in its middle before the end of the text is cut.
  std::size_t TitleNameAt = std::string_view::npos;
  std::size_t TitleNameLength = 0;
  std::string_view StateWord;  // "paused" or "stopped" in the host's language
  std::string_view Mode;       // the playback mode's name
  std::int32_t Volume = -1;    // 0 to 100 shown before the title; -1 for none
};

// "[ " + "mm:ss/mm:ss | n/count | vol% | title", cut or filled with spaces, + " mode ]":
// exactly Width display columns for a Width of at least 4. Paused, the time is followed by the
// state word; stopped, the word stands in place of the time. The mode is right-aligned, and
// left out when it would take more than a third of the line. Minutes are not capped. A title
// too long keeps its file name's start and end around "…" (no fewer than 8 columns of it), then
// is cut at a character boundary; when a double-width character does not fit, a space takes
// its place.
std::string StatusLineText(int Width, const TStatus& Status);

// Display columns the host gives the text, and its longest start that takes at most Columns:
// the console text contract of ConsoleText.h, under the plugin's names.
int TextColumns(std::string_view Text);
std::string_view CutToColumns(std::string_view Text, int Columns);
