// Viewer.cpp: the text viewer window: scrolling both ways, status line, key bar.
#include "ui/Viewer.h"

#include <algorithm>

#include "FarColor.h"
#include "FarKeys.h"
#include "Plugin.h"
#include "screen/Glyphs.h"
#include "ui/HostMessages.h"
#include "ui/KeyBar.h"
#include "ui/MessageBox.h"
#include "ui/Palette.h"
#include "ui/TextFile.h"
#include "ui/Ui.h"

namespace lv {
namespace {

// A stored line as screen characters, tabs expanded to 8 columns.
std::vector<char32_t> shownChars(const std::u32string& line) {
  // Each entry in the result is one screen column, so left_ in ViewerWindow can index it directly.
  std::vector<char32_t> out;
  for (char32_t c : line) {
    if (c == U'\t') {
      // The body runs before the test, so a tab gives at least one space: after 3 columns it adds
      // 5 to reach 8, and at column 8 it adds a full 8, to 16.
      do out.push_back(U' ');
      while (out.size() % 8);
      continue;
    }
    char32_t d = displayChar(c);
    // Characters of no width would break the match of index and column, so they are dropped.
    if (charWidth(d) == 0) continue;
    out.push_back(d);
    if (charWidth(d) == 2) out.push_back(kWideTail);
  }
  return out;
}

// Shows a loaded file from two zero-based positions, top_ (a line index) and left_ (a screen
// column). Key and wheel handlers change them and then redraw, and onDraw paints everything from
// them. The file's lines do not change while the window is open.
class ViewerWindow : public Window {
 public:
  ViewerWindow(std::string path, TextFile file, const FileWindowOptions& options)
      : Window(WTYPE_VIEWER, Placement::FullScreen),
        path_(std::move(path)),
        file_(std::move(file)),
        options_(options) {
    // The labels at places 3, 10 and 11 match the F3, F10 and F11 cases in onKey, so change both
    // together.
    const std::string quit = msg(Msg::KeyQuit);
    keyBar_.setLabels(KeyBar::Plain,
                      {"", "", quit, "", "", "", "", "", "", quit, msg(Msg::KeyPlugins), ""});
  }

  void onDraw() override {
    Rect r = rect();
    uint8_t textAttr = paletteColor(COL_VIEWERTEXT), status = paletteColor(COL_VIEWERSTATUS);
    fill(Rect{r.x, r.y, r.w, 1}, U' ', status);
    int total = static_cast<int>(file_.lines.size());
    std::string pos = msgf(Msg::ViewerPosition, {std::to_string(std::min(top_ + 1, total)),
                                                 std::to_string(total), std::to_string(left_ + 1)});
    int posWidth = textWidth(pos);
    // The path gives way to the position text on a narrow window; its width never goes below 0.
    text(r.x, r.y, cutToWidth(path_, std::max(0, r.w - posWidth - 2)), status);
    text(r.right() - posWidth + 1, r.y, pos, status);
    int rows = bodyRows();
    for (int row = 0; row < rows; ++row) {
      int y = r.y + 1 + row;
      fill(Rect{r.x, y, r.w, 1}, U' ', textAttr);
      int i = top_ + row;
      // The row was blanked just above, so rows past the end of the file stay empty.
      if (i >= total) continue;
      std::vector<char32_t> chars = shownChars(file_.lines[static_cast<size_t>(i)]);
      // A line shorter than left_ gives an empty range here, not an index past its end.
      int from = std::min(left_, static_cast<int>(chars.size()));
      std::vector<char32_t> visible;
      visible.reserve(chars.size() - static_cast<size_t>(from) + 1);
      for (int k = from; k < static_cast<int>(chars.size()); ++k) {
        char32_t c = chars[static_cast<size_t>(k)];
        // With left_ 5 and a wide character in columns 4 and 5, the space in place of its tail
        // keeps the text after it in line with the other rows. Other tails are left out of what
        // goes to putChars.
        if (c != kWideTail)
          visible.push_back(c);
        else if (k == from)  // the right half of a wide character cut by the left edge
          visible.push_back(U' ');
      }
      screenPut(r.x, y, visible, textAttr, r.w);
    }
    // In a window one row high the bottom row is the status line, which the key bar would
    // overwrite.
    if (options_.showKeyBar && r.h > 1) keyBar_.draw(*this, r.x, r.bottom(), r.w);
  }

  bool onKey(int key) override {
    keyBar_.noteKey(key);
    int rows = bodyRows();
    switch (key) {
      case KEY_ESC:
      case KEY_F3:
      case KEY_F10: close(0); return true;
      case KEY_F11:
        // The callback may be empty; F11 counts as handled either way.
        if (options_.onPluginsMenu) options_.onPluginsMenu();
        return true;
      case KEY_UP: scrollTo(top_ - 1); return true;
      case KEY_DOWN: scrollTo(top_ + 1); return true;
      case KEY_PGUP: scrollTo(top_ - rows); return true;
      case KEY_PGDN: scrollTo(top_ + rows); return true;
      case KEY_HOME:
      case KEY_CTRL | KEY_HOME:
        // No redraw is needed here, since scrollTo paints both changes.
        left_ = 0;
        scrollTo(0);
        return true;
      case KEY_END:
      // Far beyond the end on purpose: scrollTo clamps it to the last page.
      case KEY_CTRL | KEY_END: scrollTo(1 << 30); return true;
      case KEY_LEFT:
        left_ = std::max(0, left_ - 1);
        redraw();
        return true;
      case KEY_RIGHT:
        // The limit is fixed and not tied to the longest line, so the view can move right past all
        // text.
        left_ = std::min(left_ + 1, 1 << 20);
        redraw();
        return true;
      case KeyBar::kCycleRowsKey: redraw(); return true;
      default: return false;
    }
  }

  bool onMouse(const MouseInput& m) override {
    Rect r = rect();
    if (options_.showKeyBar && m.y == r.bottom()) {
      // A click on the key bar that yields a key goes through onKey, so mouse and keyboard share
      // one path.
      int key = keyBar_.onMouse(m, r.x, r.bottom(), r.w);
      if (key) return onKey(key);
      redraw();
      return true;
    }
    if (m.action == MouseInput::Action::WheelUp) scrollTo(top_ - 3);
    if (m.action == MouseInput::Action::WheelDown) scrollTo(top_ + 3);
    return true;
  }

 private:
  // The status line takes one row and the key bar, if shown, another: a height of 25 leaves 23. A
  // tiny window gives 0, not a negative count.
  int bodyRows() const { return std::max(0, rect().h - 1 - (options_.showKeyBar ? 1 : 0)); }
  void scrollTo(int top) {
    int maxTop = std::max(0, static_cast<int>(file_.lines.size()) - bodyRows());
    top_ = std::clamp(top, 0, maxTop);
    redraw();
  }
  // Takes characters that are already expanded and cut, where Window::text would want UTF-8.
  void screenPut(int x, int y, const std::vector<char32_t>& chars, uint8_t attr, int width) {
    Ui* ui = Ui::instance();
    if (ui && layer())
      ui->screen().putChars(layer(), x, y, chars.data(), static_cast<int>(chars.size()), attr,
                            width);
  }

  std::string path_;
  TextFile file_;
  FileWindowOptions options_;
  KeyBar keyBar_;
  int top_ = 0;
  int left_ = 0;
};

}  // namespace

void showFileError(const std::string& title, const std::string& error) {
  MessageBoxSetup setup;
  setup.title = title;
  setup.lines = {error};
  setup.warning = true;
  messageBox(setup);
}

bool runViewer(const std::string& path, const FileWindowOptions& options) {
  std::shared_ptr<Ui> ui = Ui::acquire();
  // With no Ui there is nothing to show a box on, so this failure is silent.
  if (!ui) return false;
  std::string error;
  // The file is loaded before the window exists, so a failed load leaves just the error box.
  std::optional<TextFile> file = loadTextFile(path, &error);
  if (!file) {
    showFileError(msg(Msg::ViewerTitle), error);
    return false;
  }
  ViewerWindow w(path, std::move(*file), options);
  // Blocks until the window closes, so the window can live on this stack frame.
  ui->run(w);
  return true;
}

}  // namespace lv
