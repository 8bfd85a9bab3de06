// Help.cpp: the help window (WTYPE_HELP): a topic with its links, history and scrolling.
#include "ui/Help.h"

#include <sys/stat.h>

#include <algorithm>

#include "FarColor.h"
#include "FarKeys.h"
#include "Plugin.h"
#include "screen/Glyphs.h"
#include "ui/HelpFile.h"
#include "ui/HostMessages.h"
#include "ui/MessageBox.h"
#include "ui/Palette.h"
#include "ui/Services.h"
#include "ui/Ui.h"

namespace lv {
namespace {

// Finds a plugin's help file, loads it and shows it in a modal window. showPluginHelp turns a
// plugin number into a path for showHelpFile, which picks the starting topic, builds a HelpWindow
// and runs it. Inside the window, open() wraps a topic into lines_ and counts its links; drawing,
// keys and mouse then work from lines_, top_ and selected_. layout() has to run before there is
// anything to show, since wrapping depends on the window's width, and a resize runs it again.
bool isFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class HelpWindow : public Window {
 public:
  HelpWindow(HelpFile file, const HelpTopic* start)
      : Window(WTYPE_HELP, Placement::Fixed), file_(std::move(file)) {
    setShadow(true);
    // `start` points into the topics of the file moved above; moving a vector keeps its elements
    // in place, so the name can still be read.
    topic_ = start->name;
  }

  void layout(Size s) {
    // A 120-column screen gives w = 80 at x = 20; a 60-column one gives w = 56 at x = 2.
    int w = std::min(std::max(s.width - 4, 10), 80);
    int h = std::max(s.height - 2, 5);
    setRect(Rect{(s.width - w) / 2, (s.height - h) / 2, w, h});
    // Has to follow setRect, because open() wraps to rect().w. Passing false keeps the scroll
    // position and the selected link over a resize.
    open(topic_, false);
  }

  void onOpen() override { layout(screenSize()); }
  void onResize(Size s) override {
    layout(s);
    redraw();
  }

  void onDraw() override {
    Rect r = rect();
    const HelpTopic* t = file_.find(topic_);
    uint8_t textAttr = paletteColor(COL_HELPTEXT);
    fill(r, U' ', textAttr);
    frame(r, true, paletteColor(COL_HELPBOX), t && !t->title.empty() ? t->title : topic_,
          paletteColor(COL_HELPBOXTITLE));
    int rows = r.h - 2;
    int linkNo = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
      int row = static_cast<int>(i) - top_;
      int x = r.x + 2;
      for (const HelpSpan& sp : lines_[i]) {
        bool link = !sp.link.empty();
        bool selected = link && linkNo == selected_;
        // Counted before off-screen rows are skipped, so link numbers run from the start of the
        // topic and agree with selected_ and lineOfLink().
        if (link) ++linkNo;
        if (row < 0 || row >= rows) continue;
        uint8_t a =
            !link ? textAttr : paletteColor(selected ? COL_HELPSELECTEDTOPIC : COL_HELPTOPIC);
        x += text(x, r.y + 1 + row, sp.text, a, r.right() - x);
      }
    }
    if (top_ > 0) text(r.right(), r.y + 1, "▲", paletteColor(COL_HELPBOX));
    if (top_ + rows < static_cast<int>(lines_.size()))
      text(r.right(), r.bottom() - 1, "▼", paletteColor(COL_HELPBOX));
  }

  bool onKey(int key) override {
    int rows = rect().h - 2;
    switch (key) {
      case KEY_ESC:
      case KEY_F10: close(0); return true;
      case KEY_UP: scroll(-1); return true;
      case KEY_DOWN: scroll(1); return true;
      case KEY_PGUP: scroll(-rows); return true;
      case KEY_PGDN: scroll(rows); return true;
      case KEY_HOME:
        top_ = 0;
        redraw();
        return true;
      // A step of 1048576 lines, which scroll() clamps back to the last page.
      case KEY_END: scroll(1 << 20); return true;
      case KEY_TAB: selectLink(1); return true;
      case KEY_SHIFT | KEY_TAB: selectLink(-1); return true;
      case KEY_ENTER: follow(selected_); return true;
      case KEY_BS:
        if (!history_.empty()) {
          topic_ = history_.back();
          history_.pop_back();
          open(topic_, false);
          redraw();
        }
        return true;
      case KEY_F1:
        if (file_.find("Contents")) {
          // Pushed before open(), which overwrites topic_ with the new name.
          history_.push_back(topic_);
          open("Contents", true);
          redraw();
        }
        return true;
      default: return false;
    }
  }

  bool onMouse(const MouseInput& m) override {
    if (m.action == MouseInput::Action::WheelUp) scroll(-3);
    if (m.action == MouseInput::Action::WheelDown) scroll(3);
    if (m.action != MouseInput::Action::Press) return true;
    Rect r = rect();
    // Turns the screen row into an index in lines_: with r.y = 1, top_ = 10 and m.y = 4 the line
    // is 12.
    int line = m.y - r.y - 1 + top_;
    int linkNo = 0;
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
      int x = r.x + 2;
      for (const HelpSpan& sp : lines_[static_cast<size_t>(i)]) {
        int w = textWidth(sp.text);
        if (!sp.link.empty()) {
          if (i == line && m.x >= x && m.x < x + w) {
            follow(linkNo);
            // Leaves the loops at once, since follow() may have replaced the lines_ they walk
            // over.
            return true;
          }
          ++linkNo;
        }
        x += w;
      }
    }
    return true;
  }

 private:
  // Makes `name` the current topic, or changes nothing if the file lacks it. `name` may refer to
  // topic_ or to a link inside lines_, so it must not be used after the look-up, when both are
  // overwritten.
  void open(const std::string& name, bool reset) {
    const HelpTopic* t = file_.find(name);
    if (!t) return;
    topic_ = t->name;
    // Two columns on each side go to the frame and its margin: a window 80 wide wraps at 76.
    lines_ = layoutTopic(*t, rect().w - 4);
    links_ = 0;
    for (const HelpLine& l : lines_)
      for (const HelpSpan& sp : l)
        if (!sp.link.empty()) ++links_;
    if (reset) {
      top_ = 0;
      selected_ = links_ > 0 ? 0 : -1;
    }
    // A new width can change the number of links, because a link cut over two rows counts as two
    // spans. The selection is pulled back into range, and is -1 exactly when there are no links.
    if (selected_ >= links_) selected_ = links_ - 1;
    if (selected_ < 0 && links_ > 0) selected_ = 0;
  }
  void scroll(int by) {
    int rows = rect().h - 2;
    // The inner max keeps the upper bound from going below 0 when the topic is shorter than the
    // window, as std::clamp requires. With 50 lines and 20 rows top_ ends at 30.
    top_ = std::clamp(top_ + by, 0, std::max(0, static_cast<int>(lines_.size()) - rows));
    redraw();
  }
  // Row of the n-th link span, counting from 0, or -1; k advances on link spans alone because &&
  // stops at plain ones.
  int lineOfLink(int n) const {
    int k = 0;
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i)
      for (const HelpSpan& sp : lines_[static_cast<size_t>(i)])
        if (!sp.link.empty() && k++ == n) return i;
    return -1;
  }
  void selectLink(int dir) {
    if (links_ == 0) return;
    // Adding links_ before the second % wraps backwards steps: from link 0 of 3, dir -1 gives -1,
    // then 2. The check above keeps links_ = 0 out of the division.
    selected_ = ((selected_ + dir) % links_ + links_) % links_;
    int line = lineOfLink(selected_), rows = rect().h - 2;
    if (line < top_) top_ = line;
    if (line >= top_ + rows) top_ = line - rows + 1;
    redraw();
  }
  // Opens the target of link n and remembers the current topic for Backspace. An n of -1 matches
  // no link, and a link to a missing topic leaves window and history alone. It must return right
  // after open(), which replaces the lines being looped over.
  void follow(int n) {
    int k = 0;
    for (const HelpLine& l : lines_)
      for (const HelpSpan& sp : l)
        if (!sp.link.empty() && k++ == n) {
          if (!file_.find(sp.link)) return;
          history_.push_back(topic_);
          open(sp.link, true);
          redraw();
          return;
        }
  }

  HelpFile file_;
  std::string topic_;
  std::vector<HelpLine> lines_;
  std::vector<std::string> history_;
  int top_ = 0;
  int selected_ = 0;
  int links_ = 0;
};

void showError(const std::string& text) {
  MessageBoxSetup setup;
  setup.title = msg(Msg::HelpTitle);
  setup.lines = {text};
  setup.warning = true;
  messageBox(setup);
}

}  // namespace

// For "/p/arc.so" and "de" this tries "/p/arc.de.hlp", then "/p/arc.en.hlp". A name without a
// slash is looked up in the current directory, and ".so" is removed only at the very end of the
// name.
std::string helpFileForModule(const std::string& moduleName, const std::string& language) {
  size_t slash = moduleName.rfind('/');
  std::string dir = slash == std::string::npos ? "." : moduleName.substr(0, slash);
  std::string base = slash == std::string::npos ? moduleName : moduleName.substr(slash + 1);
  if (size_t dot = base.rfind(".so"); dot != std::string::npos && dot + 3 == base.size())
    base.resize(dot);
  for (const std::string& lang : {language, std::string("en")}) {
    std::string p = dir + "/" + base + "." + lang + ".hlp";
    if (!lang.empty() && isFile(p)) return p;
  }
  return "";
}

bool showHelpFile(const std::string& path, const std::string& topic) {
  std::shared_ptr<Ui> ui = Ui::acquire();
  if (!ui) return false;
  std::string error;
  std::optional<HelpFile> file = loadHelpFile(path, &error);
  if (!file) {
    showError(error);
    return false;
  }
  const HelpTopic* t = file->find(topic.empty() ? "Contents" : topic);
  // Falls back to the first topic only when the caller named none; a named topic that is missing
  // is an error.
  if (!t && topic.empty() && !file->topics.empty()) t = &file->topics.front();
  if (!t) {
    showError(msgf(Msg::NoSuchHelpTopic, {topic}));
    return false;
  }
  HelpWindow w(std::move(*file), t);
  w.layout(ui->size());
  ui->run(w);
  return true;
}

bool showPluginHelp(int32_t pluginNumber, const std::string& topic) {
  std::string module = uiPluginModule(pluginNumber);
  // An unknown module and a missing help file both end as an empty path and share one error box.
  std::string path = module.empty() ? "" : helpFileForModule(module, uiLanguage());
  if (path.empty()) {
    showError(msg(Msg::NoHelpHere));
    return false;
  }
  return showHelpFile(path, topic);
}

}  // namespace lv
