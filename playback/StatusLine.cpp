// StatusLine.cpp: the status line's text.
#include "playback/StatusLine.h"

#include <cinttypes>
#include <cstdio>

#include "ConsoleText.h"
#include "trace/Trace.h"

int TextColumns(std::string_view Text) { return lirovanto::text::textColumns(Text); }

std::string_view CutToColumns(std::string_view Text, int Columns) {
  return lirovanto::text::cutToColumns(Text, Columns);
}

std::string StatusLineText(int Width, std::uint32_t MS, std::uint32_t LenMS,
                           std::int32_t PlaylistIndex, std::size_t PlaylistCount,
                           std::string_view Title, std::int32_t Volume) {
  char head[96];
  std::snprintf(head, sizeof head,
                "%02" PRIu32 ":%02" PRIu32 "/%02" PRIu32 ":%02" PRIu32 " | %" PRId64 "/%zu | ",
                MS / 60000, MS / 1000 % 60, LenMS / 60000, LenMS / 1000 % 60,
                static_cast<std::int64_t>(PlaylistIndex) + 1, PlaylistCount);
  const int room = Width - 4;
  std::string text = head;
  if (Volume >= 0) text += std::to_string(Volume) + "% | ";
  text.append(Title);
  std::string line = "[ ";
  line.append(CutToColumns(text, room));
  line.append(LoopStr(" ", room - TextColumns(line) + 2));
  line.append(" ]");
  return line;
}
