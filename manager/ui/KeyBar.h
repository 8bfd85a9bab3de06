// KeyBar.h: the key bar: twelve F-key labels in seven modifier rows (plain, Ctrl, Alt, Shift,
// Ctrl+Shift, Alt+Shift, Ctrl+Alt), drawn on one screen row of a window.
//
// A terminal does not report a held modifier, so the bar shows a modifier row on request:
// cycleRow() (bound to kCycleRowsKey by the windows that show a bar), a wheel turn over the bar,
// or, for a moment, the row of the last F-key pressed with modifiers (noteKey()).
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "FarKeys.h"
#include "Plugin.h"
#include "screen/Input.h"

namespace lv {

class Window;

class KeyBar {
 public:
  enum Row { Plain, Ctrl, Alt, Shift, CtrlShift, AltShift, CtrlAlt, RowCount };
  using Labels = std::array<std::string, KEYBAR_KEYS>;
  static constexpr int kCycleRowsKey = KEY_CTRL | KEY_ALT | 'K';

  // The host's own labels of a row.
  void setLabels(Row row, const Labels& labels);
  // A plugin's titles: a null pointer keeps the host's label, "" shows none. Copied.
  void setOverrides(const TKeyBarTitles* titles);
  void clearOverrides();

  std::string label(Row row, int key) const;  // key 0 = F1
  Row shownRow() const;
  void showRow(Row row) {
    row_ = row;
    shownUntil_.reset();
  }
  void cycleRow() { showRow(static_cast<Row>((row_ + 1) % RowCount)); }
  // Called with every key the window gets: an F-key with modifiers shows that row for 2 s.
  void noteKey(int key);
  static Row rowFor(int modifiers);
  static int modifiersOf(Row row);

  // Draws the bar on row y of the window, columns x .. x + width - 1.
  void draw(Window& w, int x, int y, int width) const;
  // The key a click at column cx presses (F-key plus the shown row's modifiers), or 0.
  int keyAt(int x, int width, int cx) const;
  // Handles a mouse event over the bar at (x, y, width): wheel cycles the rows; a click
  // returns the key to press (0 if none).
  int onMouse(const MouseInput& m, int x, int y, int width);

 private:
  int slotStart(int x, int width, int slot) const;

  std::array<Labels, RowCount> labels_{};
  std::array<std::array<std::optional<std::string>, KEYBAR_KEYS>, RowCount> overrides_{};
  Row row_ = Plain;
  Row flash_ = Plain;
  std::optional<std::chrono::steady_clock::time_point> shownUntil_;
};

}  // namespace lv
