// ProgressBox.cpp: the layer of a box without buttons, its rows, and when it goes.
#include "ui/ProgressBox.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "FarColor.h"
#include "screen/Glyphs.h"
#include "ui/Palette.h"
#include "ui/Ui.h"

namespace lv {
namespace {

// gBoxMutex guards gBox, the box shown now. gBoxShown says whether there may be one, so that
// window loops look at it without taking the lock.
struct ShownBox {
  const Ui* ui = nullptr;  // whose screen holds the layer
  LayerId layer = 0;
  std::thread::id owner;
};
std::mutex gBoxMutex;
ShownBox gBox;
std::atomic<bool> gBoxShown{false};

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Text padded with spaces to `width` columns.
std::string padded(const std::string& text, int width) {
  return text + std::string(static_cast<size_t>(std::max(0, width - textWidth(text))), ' ');
}

// The rows of the box, laid out as a message box without its button row: a double frame with
// the title in its top edge, two columns of margin inside, and a border of blanks around it.
std::vector<std::string> boxRows(const MessageBoxSetup& setup, int width) {
  const int inner = width + 4;
  std::string title = setup.title.empty() ? std::string() : " " + setup.title + " ";
  if (textWidth(title) > inner) title = wrapToWidth(title, inner).front();
  const int titleWidth = textWidth(title);
  const int left = (inner - titleWidth) / 2;
  std::vector<std::string> rows;
  rows.push_back(repeated(" ", inner + 6));
  rows.push_back("  ╔" + repeated("═", left) + title + repeated("═", inner - left - titleWidth) +
                 "╗  ");
  for (const std::string& line : setup.lines) {
    for (const std::string& part : wrapToWidth(line, width)) {
      const int indent = setup.leftAlign ? 0 : (width - textWidth(part)) / 2;
      rows.push_back("  ║  " + padded(std::string(static_cast<size_t>(indent), ' ') + part, width) +
                     "  ║  ");
    }
  }
  rows.push_back("  ╚" + repeated("═", inner) + "╝  ");
  rows.push_back(rows.front());
  return rows;
}

// Removes the box when `which` says so; gBoxMutex held.
template <class Which>
void hideLocked(Ui& ui, Which which) {
  if (gBox.layer == 0 || !which(gBox)) return;
  if (gBox.ui == &ui) ui.screen().removeLayer(gBox.layer);
  gBox = ShownBox{};
  gBoxShown = false;
}

}  // namespace

bool showProgressBox(const MessageBoxSetup& setup) {
  std::shared_ptr<Ui> ui = Ui::acquire();
  if (!ui) return false;
  const Size screen = ui->size();
  int width = textWidth(setup.title) + 2;
  for (const std::string& line : setup.lines) width = std::max(width, textWidth(line));
  width = std::clamp(width, 1, std::max(1, screen.width - 10));
  std::vector<std::string> rows = boxRows(setup, width);
  rows.resize(std::min(rows.size(), static_cast<size_t>(std::max(1, screen.height))));
  const Rect rect = Rect::centered(screen, width + 10, static_cast<int>(rows.size()));
  const auto attr = paletteColor(setup.warning ? COL_WARNDIALOGTEXT : COL_DIALOGTEXT);

  std::lock_guard lock(gBoxMutex);
  Screen& s = ui->screen();
  if (gBox.ui == ui.get() && gBox.layer != 0 && s.hasLayer(gBox.layer)) {
    s.setLayerRect(gBox.layer, rect);
    s.raiseLayer(gBox.layer);
  } else {
    LayerOptions options;
    options.shadow = true;
    gBox.layer = s.addLayer(rect, options);
  }
  gBox.ui = ui.get();
  gBox.owner = std::this_thread::get_id();
  gBoxShown = true;
  for (size_t i = 0; i < rows.size(); ++i)
    s.putText(gBox.layer, rect.x, rect.y + static_cast<int>(i), rows[i], attr);
  return true;
}

void hideProgressBox(Ui& ui) {
  if (!gBoxShown) return;
  std::lock_guard lock(gBoxMutex);
  hideLocked(ui, [](const ShownBox&) { return true; });
}

void hideProgressBoxOfThisThread(Ui& ui) {
  if (!gBoxShown) return;
  std::lock_guard lock(gBoxMutex);
  hideLocked(ui, [](const ShownBox& box) { return box.owner == std::this_thread::get_id(); });
}

}  // namespace lv
