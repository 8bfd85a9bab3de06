// Protocol.h: what the remote command and the player say to each other over their socket.
//
// A request is one line: words separated by single spaces, ended by '\n'. An answer is one line
// of words as well, starting with "ok" or "error"; the player closes the connection after it.
// Requests are served at once, each on its own thread, so a long add holds no other request.
// In a word, '\\', ' ', control bytes and DEL are written "\xNN", so a word may hold any byte.
//
//   play | pause | toggle | stop | next | prev | status   -> ok STATUS
//   seek +S | seek -S | seek S   (seconds: forward, back, to)   -> ok STATUS
//   volume +N | volume -N | volume N   (0 to 100)                -> ok STATUS
//   add PATH...   (absolute paths)              -> ok ADDED LEFT_OUT [NOT_FOUND_PATH...]
//   cancel        (stops the adds going on)                      -> ok STOPPED
//   anything else, or a request that failed (the reason)          -> error MESSAGE
// STATUS is the words: state (stopped, playing, paused), position and length in milliseconds,
// index (1-based, 0 for none), count, volume, and the title (left out when empty).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirovanto::remote {

// A request longer than this is refused unread.
inline constexpr std::size_t kMaxRequest = 64 * 1024;
// A client has this long from its connection to deliver its request and take the answer.
inline constexpr std::chrono::milliseconds kClientTime{2000};

std::string escapeWord(std::string_view word);
// The word's bytes; nullopt for a malformed escape or an unescaped space or control byte.
std::optional<std::string> unescapeWord(std::string_view word);

// The line of words, with its '\n'.
std::string encodeLine(const std::vector<std::string>& words);
// The words of a line (without its '\n'); nullopt when malformed or empty.
std::optional<std::vector<std::string>> decodeLine(std::string_view line);

struct Status {
  std::string state = "stopped";
  std::uint32_t positionMs = 0;
  std::uint32_t lengthMs = 0;
  std::uint32_t index = 0;  // 1-based, 0 for none
  std::uint32_t count = 0;
  std::uint32_t volume = 0;
  std::string title;
};

// STATUS words, and back from the words of an answer after "ok"; nullopt when malformed.
std::vector<std::string> statusWords(const Status& status);
std::optional<Status> parseStatus(const std::vector<std::string>& words);

// For people and scripts: one line of tab-separated fields (state, position and length in
// seconds, index, count, volume, title with its control characters escaped), or a JSON object.
std::string statusLine(const Status& status);
std::string statusJson(const Status& status);

}  // namespace lirovanto::remote
