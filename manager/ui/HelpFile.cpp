// HelpFile.cpp: the help file parser and the word wrapping of topics.
#include "ui/HelpFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "screen/Glyphs.h"
#include "ui/HostMessages.h"

namespace lv {
namespace {

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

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
    if (sameName(t.name, name)) return &t;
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

std::vector<HelpLine> layoutTopic(const HelpTopic& topic, int width) {
  width = std::max(width, 1);
  std::vector<HelpLine> out;
  for (const std::string& raw : topic.body) {
    std::string expanded;
    for (char c : raw) {
      if (c == '\t')
        expanded.append(4 - expanded.size() % 4, ' ');
      else
        expanded += c;
    }
    // Words: runs of plain text split at spaces, each link one word.
    struct Word {
      std::string text, link;
      bool spaceBefore;
    };
    std::vector<Word> words;
    bool pendingSpace = false;
    int indent = 0;
    for (char c : expanded) {
      if (c != ' ') break;
      ++indent;
    }
    for (const HelpSpan& span : spansOf(expanded)) {
      if (!span.link.empty()) {
        words.push_back({span.text, span.link, pendingSpace});
        pendingSpace = false;
        continue;
      }
      std::string cur;
      for (char c : span.text) {
        if (c == ' ') {
          if (!cur.empty()) words.push_back({cur, "", pendingSpace});
          cur.clear();
          pendingSpace = true;
        } else {
          if (cur.empty() && words.empty()) pendingSpace = false;
          cur += c;
        }
      }
      if (!cur.empty()) {
        words.push_back({cur, "", pendingSpace});
        pendingSpace = false;
      }
    }
    HelpLine line;
    int used = 0;
    if (indent > 0 && indent < width) {
      line.push_back({std::string(static_cast<size_t>(indent), ' '), ""});
      used = indent;
    }
    for (const Word& w : words) {
      int ww = textWidth(w.text);
      int need = ww + ((w.spaceBefore && used > indent) ? 1 : 0);
      if (used > indent && used + need > width) {
        out.push_back(std::move(line));
        line.clear();
        used = 0;
        need = ww;
      } else if (w.spaceBefore && used > indent) {
        line.push_back({" ", ""});
        ++used;
      }
      std::string t = w.text;
      while (textWidth(t) > width) {  // a word longer than the line is cut into pieces
        std::string part = cutToWidth(t, width - used > 0 ? width - used : width);
        if (part.empty()) break;
        line.push_back({part, w.link});
        out.push_back(std::move(line));
        line.clear();
        used = 0;
        t = t.substr(part.size());
      }
      line.push_back({t, w.link});
      used += textWidth(t);
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace lv
