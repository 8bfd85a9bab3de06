// Editor.cpp: the simple text editor window: cursor movement, typing, deleting, saving.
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
#include "ui/Viewer.h"

namespace lv {
namespace {

// Tab stops sit at multiples of this many screen columns, so a tab typed at column 3 reaches
// column 8 and one at column 8 reaches column 16.
constexpr int kTab = 8;

// Walks the line from its start because tabs and wide characters make columns differ from indices:
// in "a", tab, "b", index 2 is column 8. A character counts as at least one column, and an index
// past the end gives the full width. onDraw repeats the same step, and the two must agree or the
// cursor drifts off the text.
int columnOf(const std::u32string& line, int index) {  // screen column of a character index
  int col = 0;
  for (int i = 0; i < index && i < static_cast<int>(line.size()); ++i) {
    char32_t c = line[static_cast<size_t>(i)];
    col = c == U'\t' ? (col / kTab + 1) * kTab : col + std::max(1, charWidth(displayChar(c)));
  }
  return col;
}

// Keys and mouse input edit file_.lines directly and then go through moveTo, which keeps the
// cursor inside the text and in view and asks for a redraw. The list must hold at least one line,
// as line() indexes it unchecked; joining lines removes one only when a neighbour remains.
class EditorWindow : public Window {
 public:
  EditorWindow(std::string path, TextFile file, const FileWindowOptions& options)
      : Window(WTYPE_EDITOR, Placement::FullScreen),
        path_(std::move(path)),
        file_(std::move(file)),
        options_(options) {
    // Slots 2, 10 and 11 match the F2, F10 and F11 cases in onKey.
    keyBar_.setLabels(KeyBar::Plain, {"", msg(Msg::KeySave), "", "", "", "", "", "", "",
                                      msg(Msg::KeyQuit), msg(Msg::KeyPlugins), ""});
  }

  void onDraw() override {
    Rect r = rect();
    uint8_t textAttr = paletteColor(COL_EDITORTEXT), status = paletteColor(COL_EDITORSTATUS);
    fill(Rect{r.x, r.y, r.w, 1}, U' ', status);
    std::string pos =
        std::string(modified_ ? "* " : "  ") +
        msgf(Msg::EditorPosition, {std::to_string(row_ + 1), std::to_string(file_.lines.size()),
                                   std::to_string(columnOf(line(), col_) + 1)});
    int posWidth = textWidth(pos);
    text(r.x, r.y, cutToWidth(path_, std::max(0, r.w - posWidth - 2)), status);
    text(r.right() - posWidth + 1, r.y, pos, status);
    int rows = bodyRows();
    for (int k = 0; k < rows; ++k) {
      int y = r.y + 1 + k;
      fill(Rect{r.x, y, r.w, 1}, U' ', textAttr);
      int i = top_ + k;
      // The row was blanked first, so rows below the last line show no leftovers.
      if (i >= static_cast<int>(file_.lines.size())) continue;
      const std::u32string& l = file_.lines[static_cast<size_t>(i)];
      int col = 0;
      for (char32_t c : l) {
        int next =
            c == U'\t' ? (col / kTab + 1) * kTab : col + std::max(1, charWidth(displayChar(c)));
        // Tabs need no drawing on the blanked row. A wide character cut by the left edge is left
        // out whole.
        if (c != U'\t' && col >= left_ && col - left_ < r.w) {
          std::string s;
          appendUtf8(s, displayChar(c));
          text(r.x + col - left_, y, s, textAttr, r.w - (col - left_));
        }
        col = next;
        if (col - left_ >= r.w) break;
      }
    }
    if (options_.showKeyBar && r.h > 1) keyBar_.draw(*this, r.x, r.bottom(), r.w);
    setCursor(r.x + columnOf(line(), col_) - left_, r.y + 1 + row_ - top_, rows > 0);
  }

  bool onKey(int key) override {
    keyBar_.noteKey(key);
    int rows = std::max(1, bodyRows());
    int n = static_cast<int>(file_.lines.size());
    switch (key) {
      case KEY_ESC:
      case KEY_F10:
        if (confirmLeave()) close(0);
        return true;
      case KEY_F2: save(); return true;
      case KEY_F11:
        if (options_.onPluginsMenu) options_.onPluginsMenu();
        return true;
      case KEY_UP: moveTo(row_ - 1, col_); return true;
      case KEY_DOWN: moveTo(row_ + 1, col_); return true;
      case KEY_PGUP: moveTo(row_ - rows, col_); return true;
      case KEY_PGDN: moveTo(row_ + rows, col_); return true;
      case KEY_HOME: moveTo(row_, 0); return true;
      case KEY_END: moveTo(row_, static_cast<int>(line().size())); return true;
      case KEY_CTRL | KEY_HOME: moveTo(0, 0); return true;
      // 1 << 30 means end of line: moveTo clamps it to the length of the new row.
      case KEY_CTRL | KEY_END: moveTo(n - 1, 1 << 30); return true;
      case KEY_LEFT:
        if (col_ > 0)
          moveTo(row_, col_ - 1);
        else if (row_ > 0)
          moveTo(row_ - 1, 1 << 30);
        return true;
      case KEY_RIGHT:
        if (col_ < static_cast<int>(line().size()))
          moveTo(row_, col_ + 1);
        else if (row_ + 1 < n)
          moveTo(row_ + 1, 0);
        return true;
      case KEY_ENTER: {
        // The tail is copied before the erase, so Enter at index 2 of "abcd" leaves "ab" and a new
        // line "cd".
        std::u32string rest = line().substr(static_cast<size_t>(col_));
        line().erase(static_cast<size_t>(col_));
        file_.lines.insert(file_.lines.begin() + row_ + 1, rest);
        changed();
        moveTo(row_ + 1, 0);
        return true;
      }
      case KEY_BS:
        if (col_ > 0) {
          line().erase(static_cast<size_t>(col_ - 1), 1);
          changed();
          moveTo(row_, col_ - 1);
        } else if (row_ > 0) {
          // The length is taken before the append, so the cursor lands on the seam: "ab" joined
          // with "cd" puts it at 2.
          int at = static_cast<int>(file_.lines[static_cast<size_t>(row_ - 1)].size());
          file_.lines[static_cast<size_t>(row_ - 1)] += line();
          file_.lines.erase(file_.lines.begin() + row_);
          changed();
          moveTo(row_ - 1, at);
        }
        return true;
      case KEY_DEL:
        if (col_ < static_cast<int>(line().size())) {
          line().erase(static_cast<size_t>(col_), 1);
        } else if (row_ + 1 < n) {
          line() += file_.lines[static_cast<size_t>(row_ + 1)];
          file_.lines.erase(file_.lines.begin() + row_ + 1);
        } else {
          // Delete at the very end of the text changes nothing, so it must not set modified_.
          return true;
        }
        changed();
        redraw();
        return true;
      case KeyBar::kCycleRowsKey: redraw(); return true;
      default: break;
    }
    if (key == KEY_NUMPAD_ADD) key = '+';
    if (key == KEY_NUMPAD_SUBTRACT) key = '-';
    // Only unmodified keys below the extended range become text; Tab is let through although it is
    // under 0x20.
    bool special = (key & KEY_BASE_MASK) >= EXTENDED_KEY_BASE;
    if ((key & KEY_MODIFIER_MASK) == 0 && !special && (key >= 0x20 || key == KEY_TAB) &&
        key < KEY_NONE) {
      line().insert(static_cast<size_t>(col_), 1, static_cast<char32_t>(key));
      changed();
      moveTo(row_, col_ + 1);
      return true;
    }
    return false;
  }

  bool onMouse(const MouseInput& m) override {
    Rect r = rect();
    if (options_.showKeyBar && m.y == r.bottom()) {
      int key = keyBar_.onMouse(m, r.x, r.bottom(), r.w);
      // A key bar click takes the same path as the real key, including the question before
      // closing.
      if (key) return onKey(key);
      redraw();
      return true;
    }
    // The wheel moves the cursor by three lines; the view scrolls only when the cursor would leave
    // it.
    if (m.action == MouseInput::Action::WheelUp) moveTo(row_ - 3, col_);
    if (m.action == MouseInput::Action::WheelDown) moveTo(row_ + 3, col_);
    if (m.action == MouseInput::Action::Press && m.y > r.y) {
      int target = top_ + m.y - r.y - 1;
      target = std::clamp(target, 0, static_cast<int>(file_.lines.size()) - 1);
      const std::u32string& l = file_.lines[static_cast<size_t>(target)];
      // Passes the characters that end at or before the clicked column. In "ab", a click on column
      // 1 passes "a" and stops before "b"; a click beyond the text stops at the line's end.
      int idx = 0;
      while (idx < static_cast<int>(l.size()) && columnOf(l, idx + 1) <= m.x - r.x + left_) ++idx;
      moveTo(target, idx);
    }
    return true;
  }

 private:
  // The reference is invalid once lines are inserted or erased, so fetch it again afterwards.
  std::u32string& line() { return file_.lines[static_cast<size_t>(row_)]; }
  // The status row and the optional key bar are taken off: height 25 leaves 23 with the bar. Tiny
  // windows give 0, which callers that page or scroll raise to 1.
  int bodyRows() const { return std::max(0, rect().h - 1 - (options_.showKeyBar ? 1 : 0)); }
  void changed() { modified_ = true; }
  // The row is clamped first because the column limit depends on the new line. Passing a shorter
  // line therefore loses the old column.
  void moveTo(int row, int col) {
    row_ = std::clamp(row, 0, static_cast<int>(file_.lines.size()) - 1);
    col_ = std::clamp(col, 0, static_cast<int>(line().size()));
    int rows = std::max(1, bodyRows());
    if (row_ < top_) top_ = row_;
    // Scrolls just far enough: with 23 rows and top_ 0, moving to row 23 makes top_ 1.
    if (row_ >= top_ + rows) top_ = row_ - rows + 1;
    // Sideways scrolling works in screen columns, not character indices, to match onDraw.
    int c = columnOf(line(), col_), w = std::max(1, rect().w);
    if (c < left_) left_ = c;
    if (c >= left_ + w) left_ = c - w + 1;
    redraw();
  }
  // On failure the error is shown and modified_ stays set, so leaving asks again.
  bool save() {
    std::string error;
    if (!saveTextFile(path_, file_, &error)) {
      showFileError(msg(Msg::EditorTitle), error);
      return false;
    }
    modified_ = false;
    redraw();
    return true;
  }
  bool confirmLeave() {
    if (!modified_) return true;
    MessageBoxSetup setup;
    setup.title = msg(Msg::EditorTitle);
    setup.lines = {msg(Msg::FileChanged), msg(Msg::SaveBeforeClosing)};
    // The order matters, as the switch below goes by button index.
    setup.buttons = {msg(Msg::SaveChoice), msg(Msg::DontSaveChoice), msg(Msg::CancelChoice)};
    setup.warning = true;
    switch (messageBox(setup)) {
      // A failed save returns false and keeps the window open, so the edits are not lost.
      case 0: return save();
      case 1: return true;
      default: return false;
    }
  }

  std::string path_;
  TextFile file_;
  FileWindowOptions options_;
  KeyBar keyBar_;
  bool modified_ = false;
  // row_ and col_ are a line and a character index; top_ is the first visible line and left_ the
  // first visible screen column.
  int row_ = 0, col_ = 0, top_ = 0, left_ = 0;
};

}  // namespace

// Returns false when no UI is available or the file can't be loaded. True means the window ran,
// not that anything was saved.
bool runEditor(const std::string& path, const FileWindowOptions& options) {
  std::shared_ptr<Ui> ui = Ui::acquire();
  if (!ui) return false;
  std::string error;
  std::optional<TextFile> file = loadTextFile(path, &error, true);
  if (!file) {
    showFileError(msg(Msg::EditorTitle), error);
    return false;
  }
  EditorWindow w(path, std::move(*file), options);
  ui->run(w);
  return true;
}

}  // namespace lv
