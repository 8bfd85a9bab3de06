// TextFile.h: reading and writing the files of the viewer and the editor.
//
// Only regular files are opened (a FIFO or a device never blocks the host). Bytes that are not
// UTF-8 survive a load and save unchanged: they are kept as the code points U+DC80..U+DCFF and
// shown as their code-page-437 glyphs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lv {

struct TextFile {
  std::vector<std::u32string> lines;
  bool crlf = false;         // lines end in CR LF
  bool finalNewline = true;  // the last line ended with a line break
};

inline constexpr size_t kMaxTextFileBytes = 64u * 1024 * 1024;

// Reads a file; nothing with *error set when it is not a readable regular file or too large.
// A missing file with allowMissing gives an empty text.
std::optional<TextFile> loadTextFile(const std::string& path, std::string* error,
                                     bool allowMissing = false);
// Writes the file that `path` names as lirovanto::files::saveFile does: this user's symbolic
// links followed, another user's refused, and so is a folder where other users could swap the
// file; the file keeps its owner, mode, other names (hard links) and attributes. False with
// *error.
bool saveTextFile(const std::string& path, const TextFile& file, std::string* error);

std::u32string decodeKeepingBytes(std::string_view bytes);
std::string encodeKeepingBytes(const std::u32string& text);
char32_t displayChar(char32_t c);  // what a stored character shows as

}  // namespace lv
