// Panel.cpp: cursor, selection and drawing shared by every panel.
#include "panels/Panel.h"

#include <algorithm>

#include "FarColor.h"
#include "Plugin.h"
#include "Plural.h"
#include "screen/Glyphs.h"
#include "ui/HostMessages.h"
#include "ui/Palette.h"
#include "ui/Window.h"

namespace lv {

// Keeps the cursor, selection and scroll position common to all panels, and draws them. The
// geometry gives the height to items first: a frame 6 high has a title row and 3 items but no info
// line, while one 7 high has the title row, 2 items, a separator and the info line. Drawing
// scrolls the cursor into view and asks the concrete panel for its texts, and itemAtRow uses the
// same geometry and top row to turn a screen row back into an item.
PanelGeometry PanelGeometry::of(Rect frame) {
  PanelGeometry g;
  g.frame = frame;
  int inner = std::max(0, frame.h - 2);
  int row = frame.y + 1;
  if (inner >= 4) {
    g.titleRow = row++;
    --inner;
  }
  if (inner >= 4) {
    g.infoRow = frame.bottom() - 1;
    inner -= 2;  // separator and info line
  }
  g.firstItemRow = row;
  g.itemRows = std::max(0, inner);
  return g;
}

std::string groupDigits(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in wherever the digits still to come are a multiple of three: 1234567 becomes
    // "1 234 567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::string Panel::infoText(int index) const { return itemName(index); }

// Drops the whole selection and pulls the old cursor into the new range, so a caller that wants to
// keep either must restore it afterwards.
void Panel::resetItems(int count) {
  selected_.assign(static_cast<size_t>(std::max(0, count)), 0);
  setCursor(cursor_);
}

// In an empty panel the upper limit is -1 and the cursor still becomes 0, so code that uses it as
// an index first checks it against count().
void Panel::setCursor(int index) { cursor_ = std::max(0, std::min(index, count() - 1)); }

void Panel::setTop(int index) { top_ = std::max(0, std::min(index, std::max(0, count() - 1))); }

bool Panel::isSelected(int index) const {
  return index >= 0 && index < count() && selected_[static_cast<size_t>(index)];
}

// Selecting all and inverting go through here too, so an item that is not selectable, such as
// "..", never gets marked.
void Panel::setSelected(int index, bool on) {
  if (index >= 0 && index < count() && isSelectable(index))
    selected_[static_cast<size_t>(index)] = on ? 1 : 0;
}

void Panel::selectAll(bool on) {
  for (int i = 0; i < count(); ++i) setSelected(i, on);
}

void Panel::invertSelection() {
  for (int i = 0; i < count(); ++i) setSelected(i, !isSelected(i));
}

int Panel::selectedCount() const {
  // Counting the value 1 is enough because setSelected stores nothing but 0 and 1.
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), 1));
}

// Gives indexes in panel order. The cursor's item stands in only when nothing is selected, and the
// list is empty when that item cannot be selected, so callers must expect no items.
std::vector<int> Panel::selectedOrCurrent() const {
  std::vector<int> out;
  for (int i = 0; i < count(); ++i)
    if (selected_[static_cast<size_t>(i)]) out.push_back(i);
  if (out.empty() && cursor_ >= 0 && cursor_ < count() && isSelectable(cursor_))
    out.push_back(cursor_);
  return out;
}

void Panel::scrollToCursor(int rows) {
  if (rows <= 0) return;
  if (cursor_ < top_) top_ = cursor_;
  // With 10 rows, top 0 and the cursor at 25, the top becomes 16 and the cursor sits on the last
  // row.
  if (cursor_ >= top_ + rows) top_ = cursor_ - rows + 1;
  // Leaves no blank rows below the last item when the list is long enough: 30 items in 10 rows
  // allow a top of 20 at most.
  top_ = std::max(0, std::min(top_, std::max(0, count() - rows)));
}

// Gives -1 for rows outside the item area and for blank rows below the last item.
int Panel::itemAtRow(const PanelGeometry& g, int y) const {
  int k = y - g.firstItemRow;
  if (k < 0 || k >= g.itemRows) return -1;
  int index = top_ + k;
  return index < count() ? index : -1;
}

void Panel::draw(Window& w, Rect r, bool active) {
  if (r.empty()) return;
  const uint8_t box = paletteColor(COL_PANELBOX);
  const uint8_t text = paletteColor(COL_PANELTEXT);
  w.fill(r, U' ', text);
  // Too small for a frame with anything inside, so only the title is shown.
  if (r.w < 3 || r.h < 3) {
    w.text(r.x, r.y, cutToWidth(title(), r.w), active ? paletteColor(COL_PANELSELECTEDTITLE) : box);
    return;
  }
  PanelGeometry g = PanelGeometry::of(r);
  // Has to come before the items are drawn, since it may change top_.
  scrollToCursor(g.itemRows);
  w.frame(r, true, box);

  const int inner = r.w - 2;
  const std::vector<Column>& cols = columns();
  std::vector<int> widths = fitColumns(cols, inner);

  // Column separators, with their joints in the frame.
  int x = r.x + 1;
  for (size_t c = 0; c < cols.size(); ++c) {
    // fitColumns hides columns from the right, so the first zero width ends the visible ones.
    if (widths[c] <= 0) break;
    x += widths[c];
    bool last = c + 1 == cols.size() || widths[c + 1] <= 0;
    if (last) break;
    w.fill(Rect{x, r.y, 1, 1}, U'╤', box);
    // With an info line, the row above it holds the horizontal separator, so the vertical lines
    // stop one row higher and join it there; otherwise they run down to the frame's bottom edge.
    int lastRow = g.infoRow >= 0 ? g.infoRow - 2 : r.bottom() - 1;
    w.fill(Rect{x, r.y + 1, 1, lastRow - r.y}, U'│', box);
    if (g.infoRow >= 0) w.fill(Rect{x, g.infoRow - 1, 1, 1}, U'┴', box);
    ++x;
  }
  if (g.infoRow >= 0) {
    w.fill(Rect{r.x, g.infoRow - 1, 1, 1}, U'╟', box);
    w.fill(Rect{r.right(), g.infoRow - 1, 1, 1}, U'╢', box);
    int sx = r.x + 1;
    for (size_t c = 0; c < cols.size() && widths[c] > 0; ++c) {
      w.fill(Rect{sx, g.infoRow - 1, widths[c], 1}, U'─', box);
      sx += widths[c] + 1;
    }
  }

  // Column titles.
  if (g.titleRow >= 0) {
    const uint8_t titleAttr = paletteColor(COL_PANELCOLUMNTITLE);
    int cx = r.x + 1;
    for (size_t c = 0; c < cols.size() && widths[c] > 0; ++c) {
      std::string t = cutToWidth(cols[c].title, widths[c]);
      // Centres the title: 4 cells of text in a width of 12 start 4 cells in.
      w.text(cx + (widths[c] - textWidth(t)) / 2, g.titleRow, t, titleAttr);
      cx += widths[c] + 1;
    }
  }

  // Items.
  for (int k = 0; k < g.itemRows; ++k) {
    int index = top_ + k;
    if (index >= count()) break;
    int y = g.firstItemRow + k;
    // Only the active panel shows its cursor bar.
    bool sel = isSelected(index), cur = active && index == cursor_;
    uint8_t attr = sel ? paletteColor(COL_PANELSELECTEDTEXT)
                       : (isFolder(index) ? paletteColor(COL_PANELHIGHLIGHTTEXT) : text);
    if (cur) attr = paletteColor(sel ? COL_PANELSELECTEDCURSOR : COL_PANELCURSOR);
    int cx = r.x + 1;
    for (size_t c = 0; c < cols.size() && widths[c] > 0; ++c) {
      // Paints the whole cell first, as the text may be shorter than the column and the bar would
      // have gaps.
      if (cur) w.fill(Rect{cx, y, widths[c], 1}, U' ', attr);
      std::string cell = cellText(index, cols[c]);
      std::string shown = cutToWidth(cell, widths[c]);
      // Sizes are set to the right so that their digits line up.
      bool rightAlign = cols[c].kind == Column::Kind::Size;
      int tw = textWidth(shown);
      w.text(rightAlign ? cx + widths[c] - tw : cx, y, shown, attr);
      // A name cut short ends in a marker, so that the user knows there is more.
      if (shown.size() < cell.size() && cols[c].kind == Column::Kind::Name && widths[c] > 1)
        w.text(cx + widths[c] - 1, y, "}", attr);
      cx += widths[c];
      // Redraws the column line in the cursor's colour, which keeps the bar unbroken across
      // columns.
      if (cur && c + 1 < cols.size() && widths[c + 1] > 0) w.fill(Rect{cx, y, 1, 1}, U'│', attr);
      ++cx;
    }
  }

  // Title, sort letter, info line and totals.
  std::string t = " " + cutToWidth(title(), std::max(0, r.w - 6)) + " ";
  int tw = textWidth(t);
  w.text(r.x + (r.w - tw) / 2, r.y, t,
         active ? paletteColor(COL_PANELSELECTEDTITLE) : paletteColor(COL_PANELTITLE));
  if (r.w > 8)
    w.text(r.x + 1, r.y, std::string(1, sortLetter()), paletteColor(COL_PANELCOLUMNTITLE));
  if (g.infoRow >= 0 && cursor_ < count())
    w.text(r.x + 1, g.infoRow, cutToWidth(infoText(cursor_), inner), text, inner);
  int nsel = selectedCount();
  if (nsel > 0 && r.w > 12) {
    uint64_t bytes = 0;
    // Adds up what itemSize reports, so folders in a file panel add 0 bytes.
    for (int i = 0; i < count(); ++i)
      if (isSelected(i)) bytes += itemSize(i);
    const std::string size = msgCount(Msg::ByteCount, bytes, groupDigits(bytes));
    const std::string footer = msgf(Msg::SelectionFooter, {size, std::to_string(nsel)});
    std::string s =
        " " + lirovanto::text::withPlural(footer, static_cast<std::uint64_t>(nsel)) + " ";
    s = cutToWidth(s, r.w - 4);
    // The totals lie over the separator above the info line, or over the frame's bottom edge when
    // there is no info line.
    w.text(r.x + (r.w - textWidth(s)) / 2, g.infoRow >= 0 ? g.infoRow - 1 : r.bottom(), s,
           paletteColor(COL_PANELSELECTEDTEXT));
  }
}

char sortModeLetter(int mode, bool reversed) {
  char c = 'n';
  switch (mode) {
    case SM_EXT: c = 'x'; break;
    case SM_MTIME: c = 't'; break;
    case SM_SIZE: c = 's'; break;
    case SM_UNSORTED: c = 'u'; break;
    case SM_DESCR: c = 'z'; break;
    default: break;
  }
  // ASCII capitals are 32 below the small letters, so 'n' becomes 'N' for a reversed order.
  return reversed ? static_cast<char>(c - 32) : c;
}

}  // namespace lv
