// Window.cpp: drawing helpers and default message handling of the window base.
#include "ui/Window.h"

#include "screen/Glyphs.h"
#include "ui/Ui.h"

namespace lv {

// Draws into a window's own screen layer and gives the default handling of closing and resizing.
// The drawing helpers reach the screen through ui_ and layer_ and do nothing while either is
// unset. close() records the result and wakes the loops that wait. onResize() works out the new
// rectangle from the placement and then redraws through the virtual onDraw().
Window::Window(int type, Placement placement, Rect rect)
    : type_(type), placement_(placement), rect_(rect) {}

Window::~Window() = default;

Size Window::screenSize() const {
  // A window that has no Ui of its own yet falls back on the current instance, and without one
  // reports an empty size.
  if (Ui* ui = ui_.load()) return ui->size();
  if (Ui* ui = Ui::instance()) return ui->size();
  return Size{};
}

void Window::setRect(Rect r) {
  // Stored even without a layer, so a rectangle set before the window runs is kept.
  rect_ = r;
  if (Ui* ui = ui_.load(); ui && layer_) ui->screen().setLayerRect(layer_, r);
}

int Window::text(int x, int y, std::string_view utf8, uint8_t attr, int maxWidth) {
  Ui* ui = ui_.load();
  if (!layer_ || !ui) return 0;
  return ui->screen().putText(layer_, x, y, utf8, attr, maxWidth);
}

void Window::fill(Rect r, char32_t ch, uint8_t attr) {
  if (Ui* ui = ui_.load(); ui && layer_) ui->screen().fill(layer_, r, ch, attr);
}

void Window::frame(Rect r, bool doubleLine, uint8_t attr, std::string_view title,
                   uint8_t titleAttr) {
  Ui* ui = ui_.load();
  if (!layer_ || !ui || r.w < 2 || r.h < 2) return;
  Screen& s = ui->screen();
  // The order is the four corners (top left, top right, bottom left, bottom right), then the
  // horizontal and the vertical line.
  const char32_t* c = doubleLine ? U"╔╗╚╝═║" : U"┌┐└┘─│";
  s.putCell(layer_, r.x, r.y, c[0], attr);
  s.putCell(layer_, r.right(), r.y, c[1], attr);
  s.putCell(layer_, r.x, r.bottom(), c[2], attr);
  s.putCell(layer_, r.right(), r.bottom(), c[3], attr);
  s.fill(layer_, Rect{r.x + 1, r.y, r.w - 2, 1}, c[4], attr);
  s.fill(layer_, Rect{r.x + 1, r.bottom(), r.w - 2, 1}, c[4], attr);
  s.fill(layer_, Rect{r.x, r.y + 1, 1, r.h - 2}, c[5], attr);
  s.fill(layer_, Rect{r.right(), r.y + 1, 1, r.h - 2}, c[5], attr);
  if (!title.empty() && r.w > 4) {
    // Two corners and two spaces take 4 columns: a frame 20 wide leaves 16 for the title, and the
    // padded text of 18 just fits between the corners.
    std::string t = " " + cutToWidth(title, r.w - 4) + " ";
    int tw = textWidth(t);
    s.putText(layer_, r.x + (r.w - tw) / 2, r.y, t, titleAttr ? titleAttr : attr);
  }
}

void Window::setCursor(int x, int y, bool visible) {
  if (Ui* ui = ui_.load(); ui && layer_) ui->screen().setCursor(layer_, x, y, visible);
}

void Window::redraw() {
  if (layer_) onDraw();
}

void Window::close(int result) {
  // The result is stored before the flag, so a thread that sees closing() true also reads the
  // right result.
  result_.store(result);
  closing_.store(true);
  if (Ui* ui = ui_.load()) {
    std::lock_guard lock(ui->loopMutex_);
    ui->notifyTopOwner();
    // This window need not be the top one, so its own owner is notified as well as the top
    // window's.
    for (auto& e : ui->stack_)
      if (e.window == this) ui->notifyQueue(*e.owner);
  }
}

void Window::onResize(Size screen) {
  if (placement_ == Placement::FullScreen)
    setRect(Rect::full(screen));
  else if (placement_ == Placement::Centered)
    setRect(Rect::centered(screen, rect_.w, rect_.h));
  redraw();
}

}  // namespace lv
