// BoxCatcher.cpp: the catcher of each thread and the text of what it caught.
#include "plugin/core/BoxCatcher.h"

#include <utility>

namespace {

// The innermost catcher alive on this thread; null when boxes are shown.
thread_local TBoxCatcher* ThreadCatcher = nullptr;

// Line, followed by the next one: after a line that ends a sentence or a label only a space,
// else a colon.
void AppendLine(std::string& Text, const std::string& Line) {
  if (Line.empty()) return;
  if (!Text.empty()) {
    const char last = Text.back();
    Text += last == '.' || last == '!' || last == '?' || last == ':' ? " " : ": ";
  }
  Text += Line;
}

}  // namespace

TBoxCatcher::TBoxCatcher() : Outer_(ThreadCatcher) { ThreadCatcher = this; }

TBoxCatcher::~TBoxCatcher() { StopCatching(); }

void TBoxCatcher::StopCatching() noexcept {
  if (!Catching_) return;
  Catching_ = false;
  if (ThreadCatcher == this) ThreadCatcher = Outer_;
}

std::string TBoxCatcher::Text() const {
  std::string text;
  for (const TBox& box : Boxes_) {
    std::string boxText;
    for (const std::string& line : box.Lines) AppendLine(boxText, line);
    if (boxText.empty()) continue;
    if (!text.empty()) text += "; ";
    text += boxText;
  }
  return text;
}

void TBoxCatcher::ShowCaught() {
  StopCatching();
  std::vector<TBox> boxes = std::exchange(Boxes_, {});
  for (TBox& box : boxes) box.Show();
}

bool CatchBox(std::function<void()> Show, std::vector<std::string> Lines) {
  TBoxCatcher* catcher = ThreadCatcher;
  if (catcher == nullptr) return false;
  catcher->Boxes_.push_back({std::move(Show), std::move(Lines)});
  return true;
}
