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

namespace {

// "mm:ss/mm:ss | n/count | vol% | ", with the state word.
std::string StatusHead(const TStatus& Status) {
  char time[64];
  std::snprintf(time, sizeof time, "%02" PRIu32 ":%02" PRIu32 "/%02" PRIu32 ":%02" PRIu32,
                Status.MS / 60000, Status.MS / 1000 % 60, Status.LenMS / 60000,
                Status.LenMS / 1000 % 60);
  std::string head;
  if (Status.State != TPlayerState::Stopped) head = time;
  if (Status.State != TPlayerState::Sounding) {
    if (!head.empty()) head += ' ';
    head.append(Status.StateWord);
  }
  const bool inList = Status.Index >= 0 && static_cast<std::size_t>(Status.Index) < Status.Count;
  head += " | " + (inList ? std::to_string(Status.Index + 1) : std::string("-"));
  head += "/" + std::to_string(Status.Count) + " | ";
  if (Status.Volume >= 0) head += std::to_string(Status.Volume) + "% | ";
  return head;
}

}  // namespace

std::string StatusLineText(int Width, const TStatus& Status) {
  const int room = Width - 4;
  std::string mode;
  if (!Status.Mode.empty()) mode = " " + std::string(Status.Mode);
  if (TextColumns(mode) * 3 > room) mode.clear();
  const int textRoom = room - TextColumns(mode);
  std::string line = "[ ";
  line.append(CutToColumns(StatusHead(Status).append(Status.Title), textRoom));
  line.append(LoopStr(" ", textRoom - TextColumns(line) + 2));
  line.append(mode);
  line.append(" ]");
  return line;
}
