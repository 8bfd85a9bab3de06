// Panel.h: what the file panel and the plugin panel share: a list of items with a cursor, a
// top item and a selection, the columns, and drawing inside a framed rectangle.
//
// A panel is used by the thread that runs the panels window only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panels/Columns.h"
#include "screen/Geometry.h"

namespace lv {

class Window;

// How a panel's rectangle is split (frame, column titles, items, info line).
struct PanelGeometry {
  Rect frame;
  int titleRow = -1;  // column titles, -1 when there is no room
  int firstItemRow = 0;
  int itemRows = 0;  // rows that show items
  int infoRow = -1;  // the current item's line, -1 when there is no room
  static PanelGeometry of(Rect frame);
};

class Panel {
 public:
  virtual ~Panel() = default;

  // ---- contents ----
  virtual bool isPlugin() const { return false; }
  virtual std::string title() const = 0;
  virtual const std::vector<Column>& columns() const = 0;
  virtual std::string cellText(int index, const Column& column) const = 0;
  virtual std::string itemName(int index) const = 0;
  virtual bool isFolder(int index) const = 0;
  virtual bool isSelectable(int index) const {
    (void)index;
    return true;
  }
  virtual uint64_t itemSize(int index) const {
    (void)index;
    return 0;
  }
  virtual std::string infoText(int index) const;  // the info line for the current item
  virtual char sortLetter() const { return 'n'; }

  int count() const { return static_cast<int>(selected_.size()); }
  int cursor() const { return cursor_; }
  int top() const { return top_; }

  // ---- cursor and selection ----
  void setCursor(int index);  // clamped
  void setTop(int index);     // clamped when drawn
  void moveCursor(int delta) { setCursor(cursor_ + delta); }
  bool isSelected(int index) const;
  void setSelected(int index, bool on);
  void selectAll(bool on);
  void invertSelection();
  int selectedCount() const;
  std::vector<int> selectedOrCurrent() const;  // selected items, else the cursor's (if any)

  // Keeps the cursor inside the rows that show, moving the top item.
  void scrollToCursor(int rows);
  // The item index shown at screen row y, or -1.
  int itemAtRow(const PanelGeometry& g, int y) const;

  void draw(Window& w, Rect frame, bool active);

 protected:
  // Sets the number of items; selection cleared, cursor and top clamped.
  void resetItems(int count);
  std::vector<uint8_t> selected_;
  int cursor_ = 0;
  int top_ = 0;
};

// The letter in a panel's top-left corner for a sort mode (SM_*); upper case when reversed.
char sortModeLetter(int mode, bool reversed);

// Human-friendly figures for panels: "1 234 567", and dates of file times.
std::string groupDigits(uint64_t n);

}  // namespace lv
