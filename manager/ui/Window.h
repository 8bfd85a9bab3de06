// Window.h: the base of every window of the host (panels, menus, boxes, dialogs, viewer, ...).
//
// A window covers a rectangle of the screen with its own cell layer and runs in a modal loop
// (Ui::run) on the thread that opened it, its owner. Every message reaches it on the owner
// thread through a virtual function with a default: draw, key, mouse, focus, resize, idle.
#pragma once

#include <cstdint>

#include <atomic>
#include <chrono>
#include <string_view>

#include "screen/Geometry.h"
#include "screen/Input.h"
#include "screen/Screen.h"

namespace lv {

class Ui;

enum class Placement {
  Fixed,       // rect() stays where it was set
  FullScreen,  // always the whole screen
  Centered,    // re-centred on the screen at every resize, keeping its size
};

class Window {
 public:
  // type is one of the WTYPE_* values of host/Plugin.h (ACTL_GETWINDOWINFO reports it).
  explicit Window(int type, Placement placement = Placement::Centered, Rect rect = {});
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int type() const { return type_; }
  Rect rect() const { return rect_; }
  Placement placement() const { return placement_; }
  LayerId layer() const { return layer_.load(); }  // 0 unless running
  bool running() const { return layer_.load() != 0; }
  Size screenSize() const;

  // Moves or resizes the window (owner thread). Contents are kept where they overlap.
  void setRect(Rect r);
  // Layer options, read when the window opens.
  void setAcceptsPluginText(bool on) { acceptsText_ = on; }  // plugin Text() may draw here
  void setShadow(bool on) { shadow_ = on; }
  // Keys and clicks that came in before the window opened are not for it: they wait for the
  // window below (a box that opens after a long wait must not take what was typed meanwhile).
  void setIgnoresTypeAhead(bool on) { ignoresTypeAhead_ = on; }

  // ---- drawing: absolute screen cells, clipped to the window; any thread ----
  int text(int x, int y, std::string_view utf8, uint8_t attr, int maxWidth = 1 << 30);
  void fill(Rect r, char32_t ch, uint8_t attr);
  void fill(uint8_t attr) { fill(rect_, U' ', attr); }
  // A single or double line frame around r, with an optional centred title.
  void frame(Rect r, bool doubleLine, uint8_t attr, std::string_view title = {},
             uint8_t titleAttr = 0);
  void setCursor(int x, int y, bool visible);
  void redraw();  // onDraw() now, on the calling (owner) thread

  // Ends the modal loop of this window; Ui::run returns `result`. Any thread.
  void close(int result);
  bool closing() const { return closing_.load(); }
  int result() const { return result_.load(); }

  // ---- messages (owner thread); each returns true when handled ----
  virtual void onOpen() {}  // the layer exists, before the first draw
  virtual void onDraw() {}  // paint the whole window
  virtual bool onKey(int key) {
    (void)key;
    return false;
  }
  virtual bool onMouse(const MouseInput& m) {
    (void)m;
    return false;
  }
  virtual void onFocus(bool gained) { (void)gained; }  // became / stopped being the top window
  virtual void onResize(Size screen);                  // default: follow the placement, then redraw
  virtual void onIdle() {}                             // every idleInterval() while nothing happens
  virtual void onClose() {}                            // the loop ended, the layer still exists
  // 0 = never; otherwise the loop calls onIdle() after this long without events.
  virtual std::chrono::milliseconds idleInterval() const { return std::chrono::milliseconds(0); }

 private:
  friend class Ui;
  const int type_;
  Placement placement_;
  Rect rect_;
  bool acceptsText_ = false;
  bool shadow_ = false;
  bool ignoresTypeAhead_ = false;
  uint64_t firstInput_ = 0;  // the first input event for it, with ignoresTypeAhead_ (Ui's
                             // loopMutex_ guards it)
  std::atomic<LayerId> layer_{0};
  std::atomic<Ui*> ui_{nullptr};
  std::atomic<bool> closing_{false};
  std::atomic<int> result_{-1};
};

}  // namespace lv
