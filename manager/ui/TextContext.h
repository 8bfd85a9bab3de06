// TextContext.h: which window plugin Text() calls of this thread draw into.
//
// While a thread runs a dialog procedure, its Text() calls belong to that dialog: they draw into
// its layer (under any box that covers it) and nowhere once it has closed.
#pragma once

#include "screen/Screen.h"

namespace lv {

LayerId currentTextContext();

class ScopedTextContext {
 public:
  explicit ScopedTextContext(LayerId layer);
  ~ScopedTextContext();
  ScopedTextContext(const ScopedTextContext&) = delete;
  ScopedTextContext& operator=(const ScopedTextContext&) = delete;

 private:
  LayerId saved_;
};

}  // namespace lv
