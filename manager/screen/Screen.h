// Screen.h: the host's screen: stacked cell layers, damage tracking and the flush.
//
// Every window owns one layer: a cell buffer covering its rectangle. The visible screen is the
// composition of the layers (the topmost layer that covers a cell shows it, a layer with a
// shadow darkens the cells below its right and bottom edges). Drawing marks damage per row;
// flush() composes the damaged cells, compares them with the last flushed copy and sends only
// the changed runs to the back end. The screen is the single owner of the back end and of all
// cell data; its one mutex guards them. Callers may hold a dialog's locks, never the reverse
// (docs/locking.md).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "screen/Backend.h"
#include "screen/Cell.h"
#include "screen/Geometry.h"

namespace lv {

using LayerId = uint32_t;
inline constexpr LayerId kDesktopLayer = 1;  // the bottom layer, always present, full screen

struct LayerOptions {
  bool fullScreen = false;   // follows the screen size on resize
  bool acceptsText = false;  // plugin Text() without a window context may draw here
  bool shadow = false;       // darkens two columns right of it and one row below it
};

struct FlushStats {  // counters of what reached the back end
  uint64_t flushes = 0;
  uint64_t cellsSent = 0;
};

class Screen {
 public:
  explicit Screen(std::unique_ptr<OutputBackend> backend);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Size size() const;

  // Layers, in z-order (a new layer goes on top). Rect in absolute cells.
  LayerId addLayer(Rect rect, LayerOptions options);
  void removeLayer(LayerId id);
  void setLayerRect(LayerId id, Rect rect);  // contents are kept where they overlap
  Rect layerRect(LayerId id) const;          // empty if the layer does not exist
  bool hasLayer(LayerId id) const;
  void raiseLayer(LayerId id);                             // puts it on top
  void setCursor(LayerId id, int x, int y, bool visible);  // the top layer's cursor is shown

  // Drawing into one layer, absolute coordinates, clipped to the layer. Text is UTF-8,
  // sanitised (see Glyphs.h). putText returns the columns it advanced.
  int putText(LayerId id, int x, int y, std::string_view utf8, uint8_t attr,
              int maxWidth = 1 << 30);
  int putChars(LayerId id, int x, int y, const char32_t* chars, int count, uint8_t attr,
               int maxWidth = 1 << 30);
  void putCell(LayerId id, int x, int y, char32_t ch, uint8_t attr);
  void fill(LayerId id, Rect rect, char32_t ch, uint8_t attr);
  void setAttr(LayerId id, Rect rect, uint8_t attr);  // recolour, keeping the characters
  Cell layerCell(LayerId id, int x, int y) const;

  // Plugin text: each cell goes to the topmost layer that accepts text and covers it (or the
  // desktop). With `context` set, it goes to that layer only, and nowhere if it is gone.
  void pluginText(int x, int y, std::string_view utf8, uint8_t attr, LayerId context = 0);
  // Moves on with every change the host itself makes to the screen (cells drawn, layers added,
  // moved or removed, a resize), never with plugin text: while it stays the same, what a
  // plugin wrote is still there. Starts at 1.
  uint64_t repaintGeneration() const;

  // The composed screen as it will be flushed (for tests and the benchmark).
  Cell composedCell(int x, int y) const;

  // Resizing: full-screen layers follow, the others keep their rectangle.
  void resize(Size size);

  // Flushing. flush() sends pending changes now; dirty() tells whether anything waits;
  // waitDirty() blocks until something was drawn or wakeFlusher() was called, or the timeout
  // (kNoTimeout: none) ran out.
  void flush();
  bool dirty() const;
  void waitDirty(std::chrono::milliseconds timeout);
  void wakeFlusher();
  void repaintAll();  // the next flush sends every cell again
  FlushStats stats() const;

  // Runs fn with the screen lock held and the back end (for back-end specific calls).
  template <class Fn>
  void withBackend(Fn&& fn) {
    std::lock_guard lock(mutex_);
    fn(*backend_);
  }

 private:
  struct Layer {
    LayerId id = 0;
    Rect rect;
    LayerOptions options;
    std::vector<Cell> cells;
    int cursorX = 0, cursorY = 0;
    bool cursorVisible = false;
  };

  Layer* find(LayerId id);
  const Layer* find(LayerId id) const;
  void damage(Rect r);
  void damageWithShadow(const Layer& l);
  int putCharsLocked(Layer& l, int x, int y, const char32_t* chars, int count, uint8_t attr,
                     int maxWidth);
  void setCellLocked(Layer& l, int x, int y, Cell c);
  void pluginTextLocked(int x, int y, const std::vector<char32_t>& chars, uint8_t attr,
                        LayerId context);
  Cell composeLocked(int x, int y) const;
  void resizeLayerLocked(Layer& l, Rect rect);

  // mutex_ guards every member below and every call into backend_.
  mutable std::mutex mutex_;
  std::condition_variable dirtyCv_;
  std::unique_ptr<OutputBackend> backend_;
  Size size_;
  std::vector<Layer> layers_;  // bottom first; layers_[0] is the desktop
  std::vector<Cell> flushed_;  // what the back end shows
  std::vector<int> damageLo_;  // per row: first damaged column, or INT_MAX
  std::vector<int> damageHi_;  // per row: one past the last damaged column
  bool anyDamage_ = false;
  bool wakeRequested_ = false;
  bool cursorDirty_ = true;
  bool pluginWriting_ = false;  // pluginText is drawing: its changes are no repaint
  uint64_t repaintGeneration_ = 1;
  LayerId nextId_ = kDesktopLayer + 1;
  FlushStats stats_;
};

}  // namespace lv
