// Protocol.cpp: words, lines and the player's status.
#include "remote/Protocol.h"

#include <charconv>
#include <cstdio>

#include "ConsoleText.h"

namespace lirovanto::remote {
namespace {

// The parameter is unsigned so that bytes from 0x80 up, as in UTF-8 text, compare above ' ' and
// stay unescaped. escapeWord and unescapeWord both ask this function, which keeps the two sides in
// agreement.
bool needsEscape(unsigned char c) { return c == '\\' || c <= ' ' || c == 0x7F; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: empty text, "12x", "-1" and 4294967296 (one past 32 bits)
  // all give nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string seconds(std::uint32_t ms) {
  char text[32];
  // The padding keeps the milliseconds in their places: 5 gives "0.005" and 83456 gives "83.456".
  // The result is also a valid JSON number, so statusJson puts it in unquoted.
  std::snprintf(text, sizeof text, "%u.%03u", ms / 1000, ms % 1000);
  return text;
}

// A JSON string: valid UTF-8 as it is, controls as \uXXXX, bytes that are not UTF-8 as U+FFFD.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const lirovanto::text::Char c = lirovanto::text::decodeAt(text, i);
    if (!c.valid()) {
      out += "\xEF\xBF\xBD";
    } else if (c.code == '"' || c.code == '\\') {
      out += '\\';
      out += static_cast<char>(c.code);
    } else if (c.code < 0x20 || c.code == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c.code));
      out += escape;
    } else {
      out.append(text.substr(i, c.length));
    }
    // An invalid character is stepped over by its length too, so the loop relies on that length
    // being at least 1.
    i += c.length;
  }
  return out + "\"";
}

}  // namespace

std::string escapeWord(std::string_view word) {
  std::string out;
  for (char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (needsEscape(byte)) {
      char escape[8];
      // Always two digits, as unescapeWord expects: "a b" becomes "a\x20b".
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescapeWord(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto byte = static_cast<unsigned char>(word[i]);
    if (byte != '\\') {
      // A byte that escapeWord would have escaped is refused when it arrives bare.
      if (needsEscape(byte)) return std::nullopt;
      out += word[i];
      continue;
    }
    // Three more characters must follow the backslash. At i = 0, "\x2" has size 3 and fails, while
    // "\x20" has size 4 and passes; testing this first keeps the indexing below in range.
    if (i + 3 >= word.size() || word[i + 1] != 'x') return std::nullopt;
    const int high = hexValue(word[i + 2]), low = hexValue(word[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Skips the 'x' and the first digit and lands on the second; the loop's own ++i then moves
    // past it.
    i += 3;
  }
  return out;
}

std::string encodeLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += escapeWord(word);
  }
  // A newline inside a word has become "\x0a", so this is the only '\n' in the line.
  return line + '\n';
}

std::optional<std::vector<std::string>> decodeLine(std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::vector<std::string> words;
  for (;;) {
    const std::size_t space = line.find(' ');
    const std::string_view part = line.substr(0, space);
    // A leading, trailing or doubled space leaves an empty part, which makes the whole line
    // malformed.
    if (part.empty()) return std::nullopt;
    // Unescaping comes after the split, so a space written as "\x20" stays inside its word.
    std::optional<std::string> word = unescapeWord(part);
    if (!word) return std::nullopt;
    words.push_back(std::move(*word));
    if (space == std::string_view::npos) return words;
    line.remove_prefix(space + 1);
  }
}

std::vector<std::string> statusWords(const Status& status) {
  std::vector<std::string> words = {status.state,
                                    std::to_string(status.positionMs),
                                    std::to_string(status.lengthMs),
                                    std::to_string(status.index),
                                    std::to_string(status.count),
                                    std::to_string(status.volume)};
  // An empty last word would end the line in a space, which decodeLine refuses.
  if (!status.title.empty()) words.push_back(status.title);
  return words;
}

std::optional<Status> parseStatus(const std::vector<std::string>& words) {
  if (words.size() != 6 && words.size() != 7) return std::nullopt;
  if (words[0] != "stopped" && words[0] != "playing" && words[0] != "paused") return std::nullopt;
  Status status;
  status.state = words[0];
  // The order must match statusWords; words[0] is the state, hence the i + 1 below.
  std::uint32_t* const fields[] = {&status.positionMs, &status.lengthMs, &status.index,
                                   &status.count, &status.volume};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const std::optional<std::uint32_t> value = number(words[i + 1]);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  if (words.size() == 7) status.title = words[6];
  return status;
}

std::string statusLine(const Status& status) {
  // Unlike in statusWords, an empty title keeps its place here: the line then ends in a tab.
  return status.state + '\t' + seconds(status.positionMs) + '\t' + seconds(status.lengthMs) + '\t' +
         std::to_string(status.index) + '\t' + std::to_string(status.count) + '\t' +
         std::to_string(status.volume) + '\t' + lirovanto::text::escapeControls(status.title);
}

std::string statusJson(const Status& status) {
  return "{\"state\":" + jsonString(status.state) + ",\"position\":" + seconds(status.positionMs) +
         ",\"length\":" + seconds(status.lengthMs) + ",\"index\":" + std::to_string(status.index) +
         ",\"count\":" + std::to_string(status.count) +
         ",\"volume\":" + std::to_string(status.volume) + ",\"title\":" + jsonString(status.title) +
         "}";
}

}  // namespace lirovanto::remote
