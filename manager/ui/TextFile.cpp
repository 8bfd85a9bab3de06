// TextFile.cpp: safe loading and atomic saving of text files.
#include "ui/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ConsoleText.h"
#include "screen/Glyphs.h"
#include "ui/HostMessages.h"

namespace lv {

std::u32string decodeKeepingBytes(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const lirovanto::text::Char c = lirovanto::text::decodeAt(s, i);
    out += c.valid() ? c.code : static_cast<char32_t>(0xDC00 + c.code);
    i += c.length;
  }
  return out;
}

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
  if (c >= 0x80 && c < 0xA0) return U'\uFFFD';
  return c;
}

std::optional<TextFile> loadTextFile(const std::string& path, std::string* error,
                                     bool allowMissing) {
  auto fail = [&](const std::string& why) -> std::optional<TextFile> {
    if (error) *error = why;
    return std::nullopt;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT && allowMissing) return TextFile{{std::u32string()}, false, false};
    return fail(msgf(Msg::CannotOpenFile, {path, std::strerror(errno)}));
  }
  struct stat st {};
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
    if (nl == std::string::npos && start == bytes.size() && !f.lines.empty()) break;
    f.lines.push_back(decodeKeepingBytes(std::string_view(bytes).substr(start, cut - start)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (f.lines.empty()) f.lines.emplace_back();
  return f;
}

namespace {

// The file that `path` names once every symbolic link is followed, also when the last link
// points at a file that does not exist yet. Empty with errno set when the links loop.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 4096, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return path;
    target.resize(static_cast<size_t>(n));
    path = target[0] == '/' ? target : path.substr(0, path.rfind('/') + 1) + target;
  }
  errno = ELOOP;
  return {};
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A new file renamed over the old one can keep everything of it only when the file has one
// name and no extended attributes (ACLs); replaceByRename checks that it can take the owner.
bool canReplace(const std::string& target, const struct stat* old) {
  return !old || (old->st_nlink == 1 && ::listxattr(target.c_str(), nullptr, 0) <= 0);
}

// Writes a temporary file beside the target and renames it over the target: a crash leaves
// the old file or the new one, never half of it. False (nothing changed) when it cannot.
bool replaceByRename(const std::string& target, const std::string& bytes, const struct stat* old) {
  std::string tmp = target + ".lv-save-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes) &&
            (!old || ::fchown(fd, old->st_uid, old->st_gid) ==
                         0) &&  // before the mode: it clears set-id bits
            ::fchmod(fd, old ? old->st_mode & 07777 : 0644) == 0 &&
            ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
  }
  return ok;
}

// Overwrites the file itself, so that its links, owner, mode and attributes stay. The space is
// reserved first, so a full disk fails before the old text is touched.
bool writeInPlace(const std::string& target, const std::string& bytes) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  int reserved = bytes.empty() ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
  if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {  // the last two: not offered
    ::close(fd);
    errno = reserved;
    return false;
  }
  bool ok = writeAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
            ::fsync(fd) == 0;
  int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) errno = saved;
  return ok;
}

}  // namespace

bool saveTextFile(const std::string& path, const TextFile& file, std::string* error) {
  std::string bytes;
  const char* eol = file.crlf ? "\r\n" : "\n";
  for (size_t i = 0; i < file.lines.size(); ++i) {
    bytes += encodeKeepingBytes(file.lines[i]);
    if (i + 1 < file.lines.size() || file.finalNewline) bytes += eol;
  }
  auto fail = [&](const std::string& why) {
    if (error) *error = msgf(Msg::CannotSaveFile, {path, why});
    return false;
  };
  std::string target = followLinks(path);
  if (target.empty()) return fail(std::strerror(errno));
  struct stat st {};
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return fail(msg(Msg::SaveTargetNotRegular));
  if (canReplace(target, exists ? &st : nullptr) &&
      replaceByRename(target, bytes, exists ? &st : nullptr))
    return true;
  if (!exists || !writeInPlace(target, bytes)) return fail(std::strerror(errno));
  return true;
}

}  // namespace lv
