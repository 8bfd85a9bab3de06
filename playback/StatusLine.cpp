// StatusLine.cpp: the status line's text.
#include "playback/StatusLine.h"

#include <algorithm>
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

// The shortest a file name is made: its first and last few characters stay recognisable.
constexpr int MinNameColumns = 8;

// Name in at most Columns columns (at least 3): its start and its end with "…" between.
std::string MiddleCut(std::string_view Name, int Columns) {
  if (TextColumns(Name) <= Columns) return std::string(Name);
  const int endColumns = (Columns - 1) / 2;
  std::string cut(CutToColumns(Name, Columns - 1 - endColumns));
  std::size_t end = cut.size();
  while (end < Name.size() && TextColumns(Name.substr(end)) > endColumns) {
    ++end;
    while (end < Name.size() && (static_cast<unsigned char>(Name[end]) & 0xC0) == 0x80) ++end;
  }
  return cut + "…" + std::string(Name.substr(end));
}

// The title with its file name shortened so that Head and it take at most Room columns, as
// far as the name allows.
std::string FittedTitle(const TStatus& Status, const std::string& Head, int Room) {
  const std::string_view title = Status.Title;
  const int over = TextColumns(Head) + TextColumns(title) - Room;
  if (over <= 0 || Status.TitleNameAt > title.size()) return std::string(title);
  const std::string_view name = title.substr(Status.TitleNameAt, Status.TitleNameLength);
  const int columns = std::max(TextColumns(name) - over, MinNameColumns);
  return std::string(title.substr(0, Status.TitleNameAt)) + MiddleCut(name, columns) +
         std::string(title.substr(Status.TitleNameAt + name.size()));
}

}  // namespace

std::string StatusLineText(int Width, const TStatus& Status) {
  const int room = Width - 4;
  std::string mode;
  if (!Status.Mode.empty()) mode = " " + std::string(Status.Mode);
  if (TextColumns(mode) * 3 > room) mode.clear();
  const int textRoom = room - TextColumns(mode);
  std::string line = "[ ";
  const std::string head = StatusHead(Status);
  line.append(CutToColumns(head + FittedTitle(Status, head, textRoom), textRoom));
  line.append(LoopStr(" ", textRoom - TextColumns(line) + 2));
  line.append(mode);
  line.append(" ]");
  return line;
}
