// Screen.cpp: layers, composition, damage and the changed-cells-only flush.
#include "screen/Screen.h"

#include <algorithm>
#include <climits>

#include "screen/Glyphs.h"

namespace lv {
namespace {

// Keeps a stack of cell layers and sends the back end only the cells that differ from what it was
// last given. Characters are stored through setCellLocked(), and damage() widens one column range
// per row and wakes waitDirty(). flush() composes the damaged rows from the top layer down,
// compares them with flushed_ and writes the changed runs. Private helpers such as find() and
// damage() expect mutex_ to be held, and since it is not recursive they must not call public
// methods that lock it. A wide character takes two cells, a lead and a kWideTail, and several
// steps exist only to keep the two together.
constexpr uint8_t kShadowAttr = 0x08;

bool isWideLead(char32_t c) { return c != kWideTail && charWidth(c) == 2; }

}  // namespace

Screen::Screen(std::unique_ptr<OutputBackend> backend) : backend_(std::move(backend)) {
  size_ = backend_->size();
  // A negative size would turn into a huge count in the casts to size_t below.
  size_.width = std::max(size_.width, 0);
  size_.height = std::max(size_.height, 0);
  Layer desktop;
  desktop.id = kDesktopLayer;
  desktop.options.fullScreen = true;
  desktop.options.acceptsText = true;
  desktop.rect = Rect::full(size_);
  desktop.cells.assign(static_cast<size_t>(size_.width * size_.height), Cell{U' ', 0x07});
  layers_.push_back(std::move(desktop));
  // The terminal starts in an unknown state: the first flush sends every cell.
  flushed_.assign(static_cast<size_t>(size_.width * size_.height), Cell{0, 0});
  damageLo_.assign(static_cast<size_t>(size_.height), 0);
  damageHi_.assign(static_cast<size_t>(size_.height), size_.width);
  anyDamage_ = true;
}

Screen::~Screen() = default;

Size Screen::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

Screen::Layer* Screen::find(LayerId id) {
  for (auto& l : layers_)
    if (l.id == id) return &l;
  return nullptr;
}

const Screen::Layer* Screen::find(LayerId id) const {
  for (const auto& l : layers_)
    if (l.id == id) return &l;
  return nullptr;
}

void Screen::damage(Rect r) {
  // Clipping comes first because the rows index damageLo_ and damageHi_ directly; callers may pass
  // rectangles that reach off the screen.
  r = r.intersect(Rect::full(size_));
  if (r.empty()) return;
  if (!pluginWriting_) ++repaintGeneration_;
  for (int y = r.y; y < r.y + r.h; ++y) {
    auto row = static_cast<size_t>(y);
    // One range per row is kept, so changes at columns 2 and 70 mark everything between them.
    // flush() skips the unchanged cells by comparison.
    damageLo_[row] = std::min(damageLo_[row], r.x);
    damageHi_[row] = std::max(damageHi_[row], r.x + r.w);
  }
  anyDamage_ = true;
  dirtyCv_.notify_all();
}

void Screen::damageWithShadow(const Layer& l) {
  damage(l.rect);
  if (l.options.shadow) {
    // Must cover the same cells that composeLocked() darkens. A layer at column 10, row 5, 20 wide
    // and 4 high has its shadow on columns 12 to 31 of row 9 and on columns 30 and 31 of rows 6 to
    // 9.
    damage(Rect{l.rect.x + 2, l.rect.y + l.rect.h, l.rect.w, 1});
    damage(Rect{l.rect.x + l.rect.w, l.rect.y + 1, 2, l.rect.h});
  }
}

LayerId Screen::addLayer(Rect rect, LayerOptions options) {
  std::lock_guard lock(mutex_);
  Layer l;
  l.id = nextId_++;
  l.options = options;
  l.rect = options.fullScreen ? Rect::full(size_) : rect;
  l.rect.w = std::max(l.rect.w, 0);
  l.rect.h = std::max(l.rect.h, 0);
  l.cells.assign(static_cast<size_t>(l.rect.w * l.rect.h), Cell{});
  damageWithShadow(l);
  layers_.push_back(std::move(l));
  // The shown cursor belongs to the top layer, which has just changed.
  cursorDirty_ = true;
  return layers_.back().id;
}

void Screen::removeLayer(LayerId id) {
  // The desktop stays for good, so layers_ is never empty and front() and back() can be used
  // without a check.
  if (id == kDesktopLayer) return;
  std::lock_guard lock(mutex_);
  auto it =
      std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.id == id; });
  if (it == layers_.end()) return;
  // The area is marked while the layer still exists, as its rectangle is needed for that.
  damageWithShadow(*it);
  layers_.erase(it);
  cursorDirty_ = true;
}

void Screen::raiseLayer(LayerId id) {
  std::lock_guard lock(mutex_);
  auto it =
      std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.id == id; });
  // The desktop is the first element and must remain the bottom layer.
  if (it == layers_.end() || it == layers_.begin()) return;
  Layer l = std::move(*it);
  layers_.erase(it);
  damageWithShadow(l);
  layers_.push_back(std::move(l));
  cursorDirty_ = true;
}

void Screen::resizeLayerLocked(Layer& l, Rect rect) {
  rect.w = std::max(rect.w, 0);
  rect.h = std::max(rect.h, 0);
  std::vector<Cell> cells(static_cast<size_t>(rect.w * rect.h), Cell{});
  // Both rectangles are in screen coordinates, so contents keep their place on the screen and do
  // not travel with the layer. A layer 10 wide moved from column 0 to column 3 keeps columns 3 to
  // 9 and gets blank cells in the rest.
  Rect common = rect.intersect(l.rect);
  for (int y = common.y; y < common.y + common.h; ++y)
    for (int x = common.x; x < common.x + common.w; ++x)
      cells[static_cast<size_t>((y - rect.y) * rect.w + (x - rect.x))] =
          l.cells[static_cast<size_t>((y - l.rect.y) * l.rect.w + (x - l.rect.x))];
  // Marks the old area, which may uncover other layers; the call after the change marks the new
  // one.
  damageWithShadow(l);
  l.rect = rect;
  l.cells = std::move(cells);
  damageWithShadow(l);
}

void Screen::setLayerRect(LayerId id, Rect rect) {
  std::lock_guard lock(mutex_);
  if (Layer* l = find(id)) resizeLayerLocked(*l, rect);
}

Rect Screen::layerRect(LayerId id) const {
  std::lock_guard lock(mutex_);
  const Layer* l = find(id);
  return l ? l->rect : Rect{};
}

bool Screen::hasLayer(LayerId id) const {
  std::lock_guard lock(mutex_);
  return find(id) != nullptr;
}

void Screen::setCursor(LayerId id, int x, int y, bool visible) {
  std::lock_guard lock(mutex_);
  if (Layer* l = find(id)) {
    if (l->cursorX != x || l->cursorY != y || l->cursorVisible != visible) {
      l->cursorX = x;
      l->cursorY = y;
      l->cursorVisible = visible;
      cursorDirty_ = true;
      // No cell changed, but flush() returns early without this flag and would not send the
      // cursor.
      anyDamage_ = true;
      dirtyCv_.notify_all();
    }
  }
}

// The position must lie inside the layer, as nothing here checks it; callers clip first.
void Screen::setCellLocked(Layer& l, int x, int y, Cell c) {
  int lx = x - l.rect.x, ly = y - l.rect.y;
  auto at = [&](int cx) -> Cell& { return l.cells[static_cast<size_t>(ly * l.rect.w + cx)]; };
  Cell& cell = at(lx);
  if (cell == c) return;
  // Overwriting half of a wide character leaves a blank in its other half.
  if (cell.ch == kWideTail && lx > 0 && c.ch != kWideTail) at(lx - 1).ch = U' ';
  // When a wide character replaces another one the old tail is left alone, because
  // putCharsLocked() writes the new tail right after the lead.
  if (isWideLead(cell.ch) && lx + 1 < l.rect.w && at(lx + 1).ch == kWideTail && !isWideLead(c.ch))
    at(lx + 1).ch = U' ';
  cell = c;
  // Three columns, since the cell on either side may have been blanked above.
  damage(Rect{x - 1, y, 3, 1});
}

int Screen::putCharsLocked(Layer& l, int x, int y, const char32_t* chars, int count, uint8_t attr,
                           int maxWidth) {
  int start = x;
  bool rowInside = y >= l.rect.y && y < l.rect.y + l.rect.h;
  for (int i = 0; i < count; ++i) {
    char32_t c = chars[i];
    int w = charWidth(c);
    // Characters without a width take no cell and are left out.
    if (w == 0) continue;
    // A wide character is not split by the limit: with maxWidth 3 and two wide characters, the
    // first is drawn and the result is 2.
    if (x - start + w > maxWidth) break;
    if (rowInside) {
      if (w == 2 && (x + 1 > l.rect.right() || x < l.rect.x)) {
        // A wide character cut by the layer's edge shows as a blank.
        if (l.rect.contains(x, y)) setCellLocked(l, x, y, Cell{U' ', attr});
        if (l.rect.contains(x + 1, y)) setCellLocked(l, x + 1, y, Cell{U' ', attr});
      } else {
        if (l.rect.contains(x, y)) setCellLocked(l, x, y, Cell{c, attr});
        if (w == 2) setCellLocked(l, x + 1, y, Cell{kWideTail, attr});
      }
    }
    // Advances for clipped characters and for rows outside the layer too, so the result is the
    // width of the text and not the number of visible cells.
    x += w;
  }
  return x - start;
}

int Screen::putChars(LayerId id, int x, int y, const char32_t* chars, int count, uint8_t attr,
                     int maxWidth) {
  std::lock_guard lock(mutex_);
  Layer* l = find(id);
  if (!l) return 0;
  return putCharsLocked(*l, x, y, chars, count, attr, maxWidth);
}

int Screen::putText(LayerId id, int x, int y, std::string_view utf8, uint8_t attr, int maxWidth) {
  // The conversion needs no shared state and runs before putChars() takes the lock.
  std::vector<char32_t> chars = toScreenChars(utf8);
  return putChars(id, x, y, chars.data(), static_cast<int>(chars.size()), attr, maxWidth);
}

void Screen::putCell(LayerId id, int x, int y, char32_t ch, uint8_t attr) {
  putChars(id, x, y, &ch, 1, attr);
}

void Screen::fill(LayerId id, Rect rect, char32_t ch, uint8_t attr) {
  std::lock_guard lock(mutex_);
  Layer* l = find(id);
  if (!l) return;
  Rect r = rect.intersect(l->rect);
  // Each column gets one cell, so a character of any other width cannot be used to fill.
  if (charWidth(ch) != 1) ch = U' ';
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) setCellLocked(*l, x, y, Cell{ch, attr});
}

void Screen::setAttr(LayerId id, Rect rect, uint8_t attr) {
  std::lock_guard lock(mutex_);
  Layer* l = find(id);
  if (!l) return;
  Rect r = rect.intersect(l->rect);
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      Cell& c = l->cells[static_cast<size_t>((y - l->rect.y) * l->rect.w + (x - l->rect.x))];
      if (c.attr != attr) {
        c.attr = attr;
        // Cells that already have the colour are not marked, so repeating the call causes no
        // repaint.
        damage(Rect{x, y, 1, 1});
      }
    }
}

Cell Screen::layerCell(LayerId id, int x, int y) const {
  std::lock_guard lock(mutex_);
  const Layer* l = find(id);
  if (!l || !l->rect.contains(x, y)) return Cell{};
  return l->cells[static_cast<size_t>((y - l->rect.y) * l->rect.w + (x - l->rect.x))];
}

void Screen::pluginText(int x, int y, std::string_view utf8, uint8_t attr, LayerId context) {
  std::vector<char32_t> chars = toScreenChars(utf8);
  std::lock_guard lock(mutex_);
  // Tells damage() to leave repaintGeneration_ alone. The lock is held until the flag is cleared,
  // so host drawing cannot fall into this span.
  pluginWriting_ = true;
  pluginTextLocked(x, y, chars, attr, context);
  pluginWriting_ = false;
}

void Screen::pluginTextLocked(int x, int y, const std::vector<char32_t>& chars, uint8_t attr,
                              LayerId context) {
  if (context != 0) {
    if (Layer* l = find(context))
      putCharsLocked(*l, x, y, chars.data(), static_cast<int>(chars.size()), attr, 1 << 30);
    return;
  }
  if (y < 0 || y >= size_.height) return;
  // The layer is chosen anew for each character, so one string may run across several layers.
  for (char32_t c : chars) {
    int w = charWidth(c);
    if (x >= size_.width) break;
    // Characters that start left of the screen are skipped but still move x.
    if (x >= 0) {
      // The desktop takes the text when no other accepting layer covers the position.
      Layer* target = &layers_.front();
      for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (it->options.acceptsText && it->rect.contains(x, y)) {
          target = &*it;
          break;
        }
      putCharsLocked(*target, x, y, &c, 1, attr, 1 << 30);
    }
    x += w;
  }
}

uint64_t Screen::repaintGeneration() const {
  std::lock_guard lock(mutex_);
  return repaintGeneration_;
}

Cell Screen::composeLocked(int x, int y) const {
  bool shadowed = false;
  // Going from the top down, a shadow is noted before the layers beneath it are reached, so it
  // never darkens its own layer or those above.
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    const Layer& l = *it;
    if (l.rect.contains(x, y)) {
      Cell c = l.cells[static_cast<size_t>((y - l.rect.y) * l.rect.w + (x - l.rect.x))];
      // The shadow replaces the colours and keeps the character; overlapping shadows look the same
      // as one.
      if (shadowed) c.attr = kShadowAttr;
      return c;
    }
    if (l.options.shadow && !l.rect.empty()) {
      bool below = y == l.rect.y + l.rect.h && x >= l.rect.x + 2 && x <= l.rect.x + l.rect.w + 1;
      bool right = x >= l.rect.x + l.rect.w && x <= l.rect.x + l.rect.w + 1 && y >= l.rect.y + 1 &&
                   y <= l.rect.y + l.rect.h;
      if (below || right) shadowed = true;
    }
  }
  return Cell{};
}

Cell Screen::composedCell(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) return Cell{};
  return composeLocked(x, y);
}

void Screen::resize(Size size) {
  std::lock_guard lock(mutex_);
  size.width = std::max(size.width, 0);
  size.height = std::max(size.height, 0);
  if (size == size_) return;
  // The new size and the per-row arrays must be in place before the layers are resized, because
  // damage() clips to size_ and indexes those arrays.
  size_ = size;
  flushed_.assign(static_cast<size_t>(size_.width * size_.height), Cell{0, 0});
  damageLo_.assign(static_cast<size_t>(size_.height), 0);
  damageHi_.assign(static_cast<size_t>(size_.height), size_.width);
  for (auto& l : layers_)
    if (l.options.fullScreen) resizeLayerLocked(l, Rect::full(size_));
  anyDamage_ = true;
  cursorDirty_ = true;
  // Counted here as well, so the number moves on even if resizing the layers marks nothing.
  ++repaintGeneration_;
  backend_->resized(size_);
  backend_->redrawAll();
  dirtyCv_.notify_all();
}

void Screen::repaintAll() {
  std::lock_guard lock(mutex_);
  // Forgets what was sent, as in the constructor. Layer contents do not change, so
  // repaintGeneration_ stays as it is.
  std::fill(flushed_.begin(), flushed_.end(), Cell{0, 0});
  std::fill(damageLo_.begin(), damageLo_.end(), 0);
  std::fill(damageHi_.begin(), damageHi_.end(), size_.width);
  anyDamage_ = true;
  cursorDirty_ = true;
  backend_->redrawAll();
  dirtyCv_.notify_all();
}

void Screen::flush() {
  std::lock_guard lock(mutex_);
  if (!anyDamage_) return;
  anyDamage_ = false;
  const int w = size_.width;
  std::vector<Cell> row(static_cast<size_t>(w));
  bool sent = false;
  for (int y = 0; y < size_.height; ++y) {
    auto r = static_cast<size_t>(y);
    if (damageLo_[r] >= damageHi_[r]) continue;
    // One more column on each side, because a change next to a wide character can make its other
    // half appear or turn blank.
    int lo = std::max(0, damageLo_[r] - 1), hi = std::min(w, damageHi_[r] + 1);
    // An empty range, which the test above skips until damage() widens it again.
    damageLo_[r] = INT_MAX;
    damageHi_[r] = 0;
    // The whole row is composed, not just the damaged part, since the pairing below looks at
    // neighbouring cells.
    for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = composeLocked(x, y);
    // A wide character needs both halves from the same place; otherwise show a blank.
    for (int x = 0; x < w; ++x) {
      Cell& c = row[static_cast<size_t>(x)];
      // If a window starts at column 10 and covers the tail of a wide character at column 9,
      // column 9 is shown as a blank.
      if (c.ch == kWideTail && (x == 0 || !isWideLead(row[static_cast<size_t>(x - 1)].ch)))
        c.ch = U' ';
      else if (isWideLead(c.ch) && (x + 1 >= w || row[static_cast<size_t>(x + 1)].ch != kWideTail))
        c.ch = U' ';
    }
    Cell* shown = &flushed_[r * static_cast<size_t>(w)];
    int x = lo;
    while (x < hi) {
      if (row[static_cast<size_t>(x)] == shown[x]) {
        ++x;
        continue;
      }
      int start = x;
      while (x < hi && !(row[static_cast<size_t>(x)] == shown[x])) ++x;
      // A run must not begin with a tail or end with a lead, so it is stretched by one cell to
      // send both halves together.
      if (row[static_cast<size_t>(start)].ch == kWideTail && start > 0) --start;
      if (isWideLead(row[static_cast<size_t>(x - 1)].ch) && x < w) ++x;
      backend_->write(start, y, &row[static_cast<size_t>(start)], x - start);
      stats_.cellsSent += static_cast<uint64_t>(x - start);
      // Records the run as shown, so the next flush() compares against it.
      std::copy(row.begin() + start, row.begin() + x, shown + start);
      sent = true;
    }
  }
  if (cursorDirty_) {
    const Layer& top = layers_.back();
    backend_->setCursor(top.cursorX, top.cursorY, top.cursorVisible);
    cursorDirty_ = false;
    sent = true;
  }
  // Damage may compose to the same cells as before, for instance under a covering layer; then the
  // back end is not asked to present anything.
  if (sent) {
    backend_->present();
    ++stats_.flushes;
  }
}

bool Screen::dirty() const {
  std::lock_guard lock(mutex_);
  return anyDamage_;
}

void Screen::waitDirty(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Checked before sleeping and after each wake-up, so damage made earlier returns at once and a
  // spurious wake-up does not end the wait.
  const auto ready = [&] { return anyDamage_ || wakeRequested_; };
  // A negative timeout waits without limit.
  if (timeout < std::chrono::milliseconds(0)) {
    dirtyCv_.wait(lock, ready);
  } else {
    dirtyCv_.wait_for(lock, timeout, ready);
  }
  // Each wake request ends one wait and must not cut the next one short.
  wakeRequested_ = false;
}

void Screen::wakeFlusher() {
  std::lock_guard lock(mutex_);
  // The flag outlasts the notification: if nobody is waiting now, the next waitDirty() returns
  // immediately.
  wakeRequested_ = true;
  dirtyCv_.notify_all();
}

FlushStats Screen::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

}  // namespace lv
