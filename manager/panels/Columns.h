// Columns.h: panel columns: parsing a panel mode's column types and widths, and fitting them
// into a panel's width.
#pragma once

#include <string>
#include <vector>

namespace lv {

struct Column {
  enum class Kind { Name, Description, Custom, Size, Date, Time, Unknown };
  Kind kind = Kind::Name;
  int custom = 0;  // Kind::Custom: the index into CustomColumnData
  int width = 0;   // 0: shares the rest of the panel
  std::string title;
};

// "C0,Z,C1" with "4,0,5" and optional titles (null pointers give the default titles).
std::vector<Column> parseColumns(const char* types, const char* widths, const char* const* titles);

// The width of every column inside `inner` cells, one cell between two columns. Columns that
// do not fit get width 0 (hidden), dropped from the right; the first one always stays.
std::vector<int> fitColumns(const std::vector<Column>& columns, int inner);

std::string defaultColumnTitle(Column::Kind kind);

}  // namespace lv
