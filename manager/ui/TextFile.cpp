// TextFile.cpp: safe loading and atomic saving of text files.
#include "ui/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ConsoleText.h"
#include "SafeFile.h"
#include "screen/Glyphs.h"
#include "ui/HostMessages.h"

namespace lv {

// A byte that does not decode is moved up by 0xDC00, so 0xFF becomes U+DCFF. These are surrogate
// code points, which valid UTF-8 cannot contain, so they never clash with real text.
std::u32string decodeKeepingBytes(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const lirovanto::text::Char c = lirovanto::text::decodeAt(s, i);
    out += c.valid() ? c.code : static_cast<char32_t>(0xDC00 + c.code);
    i += c.length;
  }
  return out;
}

// The inverse of decodeKeepingBytes: U+DCFF becomes the single byte 0xFF again, and other
// characters are written as UTF-8.
std::string encodeKeepingBytes(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c >= 0xDC80 && c <= 0xDCFF)
      out += static_cast<char>(c - 0xDC00);
    else
      appendUtf8(out, c);
  }
  return out;
}

char32_t displayChar(char32_t c) {
  if (c >= 0xDC80 && c <= 0xDCFF) return cp437ToUnicode(static_cast<uint8_t>(c - 0xDC00));
  if (c < 0x20 || c == 0x7F) return cp437ToUnicode(static_cast<uint8_t>(c));
  // The C1 control characters have no glyph of their own and show as the replacement character.
  if (c >= 0x80 && c < 0xA0) return U'\uFFFD';
  return c;
}

std::optional<TextFile> loadTextFile(const std::string& path, std::string* error,
                                     bool allowMissing) {
  auto fail = [&](const std::string& why) -> std::optional<TextFile> {
    if (error) *error = why;
    return std::nullopt;
  };
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
  // keeps a terminal device from becoming the controlling terminal. The file type is checked only
  // after this.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A new file starts as one empty line, since an empty text still has a line.
    if (errno == ENOENT && allowMissing) return TextFile{{std::u32string()}, false, false};
    return fail(msgf(Msg::CannotOpenFile, {path, std::strerror(errno)}));
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the answer is about the very file that is read
  // below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(msgf(Msg::NotARegularFile, {path}));
  }
  if (static_cast<size_t>(st.st_size) > kMaxTextFileBytes) {
    ::close(fd);
    return fail(msgf(Msg::FileTooLarge, {path}));
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return fail(msgf(Msg::CannotReadFile, {path, std::strerror(errno)}));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // Checked again while reading, since the file can grow after fstat.
    if (bytes.size() > kMaxTextFileBytes) {
      ::close(fd);
      return fail(msgf(Msg::FileTooLarge, {path}));
    }
  }
  ::close(fd);
  TextFile f;
  f.crlf = bytes.find("\r\n") != std::string::npos;
  f.finalNewline = !bytes.empty() && bytes.back() == '\n';
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t nl = bytes.find('\n', start);
    size_t end = nl == std::string::npos ? bytes.size() : nl;
    size_t cut = end;
    if (f.crlf && cut > start && bytes[cut - 1] == '\r') --cut;
    // A final line break does not start another line: "a\n" gives {"a"}, as the second pass begins
    // at offset 2, the end. An empty file has no lines yet at this point, so it goes on and gets
    // its one empty line.
    if (nl == std::string::npos && start == bytes.size() && !f.lines.empty()) break;
    f.lines.push_back(decodeKeepingBytes(std::string_view(bytes).substr(start, cut - start)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (f.lines.empty()) f.lines.emplace_back();
  return f;
}

bool saveTextFile(const std::string& path, const TextFile& file, std::string* error) {
  std::string bytes;
  const char* eol = file.crlf ? "\r\n" : "\n";
  for (size_t i = 0; i < file.lines.size(); ++i) {
    bytes += encodeKeepingBytes(file.lines[i]);
    // Line breaks stand between lines, and after the last one only with finalNewline: {"a", "b"}
    // gives "a\nb" without it and "a\nb\n" with it.
    if (i + 1 < file.lines.size() || file.finalNewline) bytes += eol;
  }
  auto fail = [&](const std::string& why) {
    if (error) *error = msgf(Msg::CannotSaveFile, {path, why});
    return false;
  };
  const lirovanto::files::FileOutcome saved = lirovanto::files::saveFile(path, bytes);
  // A refusal has its own message and is tested before the system error, which then explains the
  // remaining failures.
  switch (saved.refusal) {
    case lirovanto::files::Refusal::NotRegularFile: return fail(msg(Msg::SaveTargetNotRegular));
    case lirovanto::files::Refusal::SharedFolder: return fail(msg(Msg::SaveFolderShared));
    case lirovanto::files::Refusal::ForeignLink: return fail(msg(Msg::SaveLinkForeign));
    case lirovanto::files::Refusal::None: break;
  }
  if (saved.error != 0) return fail(std::strerror(saved.error));
  return true;
}

}  // namespace lv
