// Columns.cpp: column type parsing and the width fit.
#include "panels/Columns.h"

#include <cstdlib>

#include "ui/HostMessages.h"

namespace lv {
namespace {

// Turns a panel mode's comma-separated column types and widths into columns, and later shares out
// a panel's cells among them. parseColumns matches types, widths and titles by position, which is
// why the splitting keeps empty fields, though it drops spaces and gives an empty list for null.
// fitColumns works on the finished columns and hides those on the right until the rest fits.
std::vector<std::string> splitComma(const char* s) {
  std::vector<std::string> out;
  if (!s) return out;
  std::string cur;
  for (const char* p = s; *p; ++p) {
    if (*p == ',') {
      out.push_back(cur);
      cur.clear();
    } else if (*p != ' ') {
      cur += *p;
    }
  }
  out.push_back(cur);
  return out;
}

Column columnOf(const std::string& type) {
  Column c;
  if (type == "N")
    c.kind = Column::Kind::Name;
  else if (type == "Z")
    c.kind = Column::Kind::Description;
  else if (type == "S")
    c.kind = Column::Kind::Size;
  else if (type == "D")
    c.kind = Column::Kind::Date;
  else if (type == "T")
    c.kind = Column::Kind::Time;
  else if (type.size() >= 2 && type[0] == 'C' && type.size() <= 3 &&
           type.find_first_not_of("0123456789", 1) == std::string::npos) {
    // One or two digits are accepted, C0 to C99; a bare "C" or "C100" becomes Unknown.
    c.kind = Column::Kind::Custom;
    c.custom = std::atoi(type.c_str() + 1);
  } else {
    c.kind = Column::Kind::Unknown;
  }
  return c;
}

}  // namespace

std::string defaultColumnTitle(Column::Kind kind) {
  switch (kind) {
    case Column::Kind::Name: return msg(Msg::ColumnName);
    case Column::Kind::Description: return msg(Msg::ColumnDescription);
    case Column::Kind::Size: return msg(Msg::ColumnSize);
    case Column::Kind::Date: return msg(Msg::ColumnDate);
    case Column::Kind::Time: return msg(Msg::ColumnTime);
    default: return "";
  }
}

std::vector<Column> parseColumns(const char* types, const char* widths, const char* const* titles) {
  std::vector<Column> columns;
  std::vector<std::string> t = splitComma(types), w = splitComma(widths);
  for (size_t i = 0; i < t.size() && i < 20; ++i) {
    // The column is left out but i still advances, so later types keep their own widths and
    // titles.
    if (t[i].empty()) continue;
    Column c = columnOf(t[i]);
    // Text that is no number gives 0, as does a missing width, and such a column shares the free
    // space.
    if (i < w.size()) c.width = std::max(0, std::min(std::atoi(w[i].c_str()), 1000));
    // A non-null titles array is read at the type's own position, so it needs an entry, null or
    // not, for each type.
    c.title = titles && titles[i] ? std::string(titles[i]) : defaultColumnTitle(c.kind);
    columns.push_back(std::move(c));
  }
  if (columns.empty()) {
    Column name;
    name.title = defaultColumnTitle(name.kind);
    columns.push_back(name);
  }
  return columns;
}

std::vector<int> fitColumns(const std::vector<Column>& columns, int inner) {
  std::vector<int> widths(columns.size(), 0);
  if (columns.empty() || inner <= 0) return widths;
  // Tries all columns, then one fewer each round. With widths 0,10,8,5 and inner 20, four columns
  // need 26 cells and three leave 0 for the first; two need 11, so the result is 9,10,0,0.
  for (size_t n = columns.size(); n >= 1; --n) {
    int fixed = static_cast<int>(n) - 1, rest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (columns[i].width > 0)
        fixed += columns[i].width;
      else
        ++rest;
    }
    int free = inner - fixed;
    if (n == 1) {
      widths[0] = inner;
      return widths;
    }
    // Each sharing column must get at least one cell.
    if (free < rest || (rest == 0 && free < 0)) continue;
    // The remainder goes out one cell at a time from the left: 11 cells for three columns become
    // 4,4,3.
    int share = rest ? free / rest : 0, extra = rest ? free % rest : 0;
    for (size_t i = 0; i < n; ++i) {
      if (columns[i].width > 0) {
        widths[i] = columns[i].width;
      } else {
        widths[i] = share + (extra > 0 ? 1 : 0);
        if (extra > 0) --extra;
      }
    }
    // Fixed columns only: the last one takes what is left, so the frame stays closed.
    if (rest == 0) widths[n - 1] += free;
    return widths;
  }
  return widths;
}

}  // namespace lv
