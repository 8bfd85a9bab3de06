// TextContext.cpp: the per-thread window of plugin Text() calls.
#include "ui/TextContext.h"

namespace lv {
namespace {
thread_local LayerId tlsContext = 0;
}

LayerId currentTextContext() { return tlsContext; }

ScopedTextContext::ScopedTextContext(LayerId layer) : saved_(tlsContext) { tlsContext = layer; }

ScopedTextContext::~ScopedTextContext() { tlsContext = saved_; }

}  // namespace lv
