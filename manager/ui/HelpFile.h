// HelpFile.h: reading help files (#help, @Topic, "$ title", [[Topic|text]] links) and laying a
// topic out in lines of a given width.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lv {

struct HelpTopic {
  std::string name;
  std::string title;
  std::vector<std::string> body;  // lines as written
};

struct HelpFile {
  std::string language;
  std::vector<HelpTopic> topics;
  const HelpTopic* find(const std::string& name) const;  // case-insensitive; null if missing
};

// Reads a help file; nothing when it cannot be read or does not start with "#help".
std::optional<HelpFile> loadHelpFile(const std::string& path, std::string* error = nullptr);
std::optional<HelpFile> parseHelpFile(const std::string& text, std::string* error = nullptr);

struct HelpSpan {
  std::string text;
  std::string link;  // target topic, empty for plain text
};
using HelpLine = std::vector<HelpSpan>;

// The topic's body in rows of `width` columns. A line that fits stands as written, every space
// kept; a wider one breaks at spaces and goes on under the column where its broken part began
// (after a run of two or more spaces, or the line's indent). Words are split only when longer
// than a row.
std::vector<HelpLine> layoutTopic(const HelpTopic& topic, int width);

}  // namespace lv
