// HelpFile.cpp: the help file parser and the word wrapping of topics.
#include "ui/HelpFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "screen/Glyphs.h"
#include "ui/AsciiCase.h"
#include "ui/HostMessages.h"

namespace lv {
namespace {

bool validName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Splits a body line into spans at [[Topic|text]] links.
std::vector<HelpSpan> spansOf(const std::string& line) {
  std::vector<HelpSpan> out;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t open = line.find("[[", pos);
    size_t close = open == std::string::npos ? std::string::npos : line.find("]]", open + 2);
    if (open == std::string::npos || close == std::string::npos) {
      out.push_back({line.substr(pos), ""});
      break;
    }
    if (open > pos) out.push_back({line.substr(pos, open - pos), ""});
    std::string inner = line.substr(open + 2, close - open - 2);
    size_t bar = inner.find('|');
    std::string target = bar == std::string::npos ? inner : inner.substr(0, bar);
    std::string shown = bar == std::string::npos ? inner : inner.substr(bar + 1);
    out.push_back({shown.empty() ? target : shown, target});
    pos = close + 2;
  }
  return out;
}

}  // namespace

const HelpTopic* HelpFile::find(const std::string& name) const {
  for (const HelpTopic& t : topics)
    if (equalIgnoringAsciiCase(t.name, name)) return &t;
  return nullptr;
}

std::optional<HelpFile> parseHelpFile(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  HelpFile file;
  bool first = true, afterTopicLine = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      if (line.rfind("#help", 0) != 0) {
        if (error) *error = msg(Msg::NotAHelpFile);
        return std::nullopt;
      }
      std::istringstream words(line.substr(5));
      words >> file.language;
      continue;
    }
    if (line.size() > 1 && line[0] == '@' && validName(line.substr(1))) {
      file.topics.push_back(HelpTopic{line.substr(1), "", {}});
      afterTopicLine = true;
      continue;
    }
    if (file.topics.empty()) continue;
    if (afterTopicLine && line.rfind("$ ", 0) == 0) {
      file.topics.back().title = line.substr(2);
      afterTopicLine = false;
      continue;
    }
    afterTopicLine = false;
    file.topics.back().body.push_back(line);
  }
  if (first) {
    if (error) *error = msg(Msg::HelpEmpty);
    return std::nullopt;
  }
  for (HelpTopic& t : file.topics)
    while (!t.body.empty() && t.body.back().empty()) t.body.pop_back();
  return file;
}

std::optional<HelpFile> loadHelpFile(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = msgf(Msg::CannotOpenHelp, {path});
    return std::nullopt;
  }
  std::ostringstream s;
  s << f.rdbuf();
  std::string text = s.str();
  if (text.size() > 16 * 1024 * 1024) {
    if (error) *error = msg(Msg::HelpTooLarge);
    return std::nullopt;
  }
  return parseHelpFile(text, error);
}

namespace {

// A body line in pieces: words (a link is one word) and runs of spaces.
struct Piece {
  std::string text, link;
  bool blank = false;
};

std::vector<Piece> piecesOf(const std::string& line) {
  std::vector<Piece> out;
  for (const HelpSpan& span : spansOf(line)) {
    if (!span.link.empty()) {
      out.push_back({span.text, span.link, false});
      continue;
    }
    const std::string& t = span.text;
    for (size_t i = 0; i < t.size();) {
      bool blank = t[i] == ' ';
      size_t j = std::min(t.size(), blank ? t.find_first_not_of(' ', i) : t.find(' ', i));
      out.push_back({t.substr(i, j - i), "", blank});
      i = j;
    }
  }
  return out;
}

std::string expandTabs(const std::string& raw) {
  std::string out;
  for (char c : raw) {
    if (c == '\t')
      out.append(4 - out.size() % 4, ' ');
    else
      out += c;
  }
  return out;
}

// Lays out one body line that is wider than the window: it breaks at spaces, and the rest goes
// on under the column where its part of the line began (after two or more spaces, as in a
// table, or at the line's indent).
class LineWrapper {
 public:
  LineWrapper(int width, std::vector<HelpLine>& out) : width_(width), out_(out) {}

  void add(const Piece& p) {
    if (p.blank) {
      pending_ += p.text;
      return;
    }
    int pw = textWidth(pending_), w = textWidth(p.text);
    bool startsCell = pending_.size() >= 2 || col_ == 0;
    if (placed_ && col_ + pw + w > width_) {
      breakLine();
    } else {
      if (col_ + pw >= width_) {  // an indent as wide as the row is dropped
        pending_.clear();
        pw = 0;
      }
      if (startsCell) cellStart_ = col_ + pw;
      put(pending_, "");
    }
    pending_.clear();
    std::string t = p.text;
    while (col_ + textWidth(t) > width_) {  // a word longer than the line is cut into pieces
      std::string part = cutToWidth(t, width_ - col_);
      if (part.empty()) break;
      put(part, p.link);
      breakLine();
      t = t.substr(part.size());
    }
    put(t, p.link);
    placed_ = true;
  }

  void finish() { out_.push_back(std::move(line_)); }

 private:
  void put(const std::string& text, const std::string& link) {
    if (text.empty()) return;
    if (link.empty() && !line_.empty() && line_.back().link.empty())
      line_.back().text += text;
    else
      line_.push_back({text, link});
    col_ += textWidth(text);
  }
  void breakLine() {
    out_.push_back(std::move(line_));
    line_.clear();
    col_ = 0;
    placed_ = false;
    put(std::string(static_cast<size_t>(cellStart_ <= width_ / 2 ? cellStart_ : 0), ' '), "");
  }

  int width_;
  std::vector<HelpLine>& out_;
  HelpLine line_;
  std::string pending_;  // spaces waiting for the next word
  int col_ = 0, cellStart_ = 0;
  bool placed_ = false;  // a word stands on the current row
};

}  // namespace

std::vector<HelpLine> layoutTopic(const HelpTopic& topic, int width) {
  width = std::max(width, 1);
  std::vector<HelpLine> out;
  for (const std::string& raw : topic.body) {
    std::vector<Piece> pieces = piecesOf(expandTabs(raw));
    int total = 0;
    for (const Piece& p : pieces) total += textWidth(p.text);
    if (total <= width) {  // as it stands, every space kept
      HelpLine line;
      for (const Piece& p : pieces) line.push_back({p.text, p.link});
      out.push_back(std::move(line));
      continue;
    }
    LineWrapper wrapper(width, out);
    for (const Piece& p : pieces) wrapper.add(p);
    wrapper.finish();
  }
  return out;
}

}  // namespace lv
