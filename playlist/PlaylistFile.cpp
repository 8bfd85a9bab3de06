// PlaylistFile.cpp: M3U and PLS files in, extended M3U out.
#include "playlist/PlaylistFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "playlist/MusicFolder.h"

namespace {

// Playlist files are lists of names: one larger than this is not read.
constexpr std::uintmax_t MaxPlaylistBytes = 16u << 20;

// The result is a view into Text, so it lives only as long as the characters behind Text; text of
// nothing but blanks gives an empty view.
std::string_view Trim(std::string_view Text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!Text.empty() && space(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && space(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Folds ASCII letters only; the bytes of other UTF-8 letters must match exactly. An empty Start
// matches every Text.
bool StartsNoCase(std::string_view Text, std::string_view Start) {
  if (Text.size() < Start.size()) return false;
  for (std::size_t i = 0; i < Start.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(Text[i]) != lower(Start[i])) return false;
  }
  return true;
}

// UTF-8 for one code point; a lone surrogate becomes U+FFFD.
void AppendUtf8(std::string& Out, std::uint32_t Code) {
  // Utf16ToUtf8 joins proper pairs before calling, so a surrogate that arrives here has no
  // partner, and UTF-8 has no form for it.
  if (Code >= 0xD800 && Code <= 0xDFFF) Code = 0xFFFD;
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    // The shift binds tighter than the bar: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    Out += static_cast<char>(0xC0 | Code >> 6);
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | Code >> 12);
    Out += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | Code >> 18);
    Out += static_cast<char>(0x80 | (Code >> 12 & 0x3F));
    Out += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

// UTF-16 text (after its byte order mark) as UTF-8; an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view Bytes, bool BigEndian) {
  // Reads two bytes, so the caller must know that At + 1 is in range. Going through unsigned char
  // keeps bytes from 0x80 up from turning negative before the shift.
  const auto unit = [&](std::size_t At) {
    const auto first = static_cast<unsigned char>(Bytes[At]);
    const auto second = static_cast<unsigned char>(Bytes[At + 1]);
    return static_cast<std::uint32_t>(BigEndian ? first << 8 | second : second << 8 | first);
  };
  std::string text;
  text.reserve(Bytes.size());
  for (std::size_t at = 0; at + 1 < Bytes.size(); at += 2) {
    std::uint32_t code = unit(at);
    // A pair needs four bytes, hence the check of at + 3. If the second unit is no low surrogate,
    // it is left for the next round to decode by itself.
    if (code >= 0xD800 && code <= 0xDBFF && at + 3 < Bytes.size()) {
      const std::uint32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The largest pair gives
        // 0x10FFFF, which still fits the four-byte form of AppendUtf8.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    AppendUtf8(text, code);
  }
  return text;
}

// The text of a playlist file as UTF-8: a UTF-8 byte order mark is dropped, UTF-16 with its
// mark (either byte order) converted.
std::string DecodedText(std::string Bytes) {
  if (Bytes.rfind("\xEF\xBB\xBF", 0) == 0) return Bytes.substr(3);
  if (Bytes.rfind("\xFF\xFE", 0) == 0) return Utf16ToUtf8(std::string_view(Bytes).substr(2), false);
  if (Bytes.rfind("\xFE\xFF", 0) == 0) return Utf16ToUtf8(std::string_view(Bytes).substr(2), true);
  // Without a mark the bytes pass through unchanged, whatever their encoding.
  return Bytes;
}

// The lines of a text file without its byte order mark and line ends (LF, CR LF or CR alone).
bool ReadLines(const std::string& FullName, std::vector<std::string>& Lines) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(FullName, error);
  // The size is checked before the file is opened, so an oversized one is never loaded. A missing
  // file ends here too, through the error code instead of an exception.
  if (error || size > MaxPlaylistBytes) return false;
  std::ifstream in(FullName, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file sets the fail state of bytes, not of in, so it counts as read and yields no
  // lines.
  if (in.bad()) return false;
  const std::string text = DecodedText(std::move(bytes).str());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    Lines.emplace_back(Trim(std::string_view(text).substr(at, end - at)));
    // For "a\r\nb" end is 1 and the next line starts at 3. At the end of the text the comparison
    // sees an empty rest, and at moves past the size, which ends the loop. Blank lines are kept as
    // empty strings, while a final line end adds none.
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:///music/a%20b.mp3" and "file://localhost/music/..." as a file name.
std::string FileAddressName(std::string_view Address) {
  // The caller must have checked the prefix: Add does so with StartsNoCase.
  Address.remove_prefix(7);  // "file://"
  // Nine of the ten matched characters go, so the slash stays as the start of an absolute path.
  if (StartsNoCase(Address, "localhost/")) Address.remove_prefix(9);
  std::string name;
  for (std::size_t i = 0; i < Address.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands; "%20" becomes 2 * 16 +
    // 0 = 32, a space.
    const bool escaped = Address[i] == '%' && i + 2 < Address.size() &&
                         HexValue(Address[i + 1]) >= 0 && HexValue(Address[i + 2]) >= 0;
    if (escaped) {
      name += static_cast<char>(HexValue(Address[i + 1]) * 16 + HexValue(Address[i + 2]));
      i += 2;
    } else {
      name += Address[i];
    }
  }
  return name;
}

// stat follows links, so a link to a file counts as one; folders and names that lead nowhere do
// not.
bool IsRegularFile(const std::string& FullName) {
  struct stat status {};
  return ::stat(FullName.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Milliseconds from a length in seconds as playlist files write it; none when negative or
// not a number.
std::optional<std::uint32_t> Milliseconds(std::string_view Seconds) {
  const std::string text(Trim(Seconds));
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The negated comparison also refuses NaN, and the end check refuses trailing text such as
  // "215x". The upper limit keeps the result at 4,000,000,000 ms or less, which fits 32 bits.
  if (text.empty() || end != text.c_str() + text.size() || !(value >= 0) || value > 4.0e6) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::llround(value * 1000.0));
}

// Reads a list and, through Add, the lists it names, depth first: Read picks the format, ReadM3u
// or ReadPls passes each name to Add, and Add calls Read again for a nested list. All levels share
// Result_, Reading_ and Depth_, so files come out in listening order.
class TReader {
 public:
  explicit TReader(TListedFiles& Result) : Result_(Result) {}

  // Reads one playlist file; false when it cannot be read.
  bool Read(const std::string& FullName) {
    std::vector<std::string> lines;
    if (!ReadLines(FullName, lines)) return false;
    const std::string folder = std::filesystem::path(FullName).parent_path().string() + '/';
    // The content can overrule the name: a file called .m3u whose very first line is "[playlist]"
    // is read as PLS.
    const bool pls = StartsNoCase(ExtensionOf(FullName), "pls") ||
                     (!lines.empty() && StartsNoCase(lines.front(), "[playlist]"));
    if (pls) {
      ReadPls(lines, folder);
    } else {
      ReadM3u(lines, folder);
    }
    return true;
  }

  // Call this for the outermost list before Read; otherwise a list that names itself would be read
  // a second time.
  void Enter(const std::string& FullName) { Reading_.insert(Canonical(FullName)); }

 private:
  static std::string_view ExtensionOf(std::string_view Name) {
    const std::size_t dot = Name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : Name.substr(dot + 1);
  }

  // Resolves links and ".." so that different spellings of one list give one key in Reading_; on
  // an error the name itself is the key.
  static std::string Canonical(const std::string& FullName) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(FullName, error);
    return error ? FullName : canonical.string();
  }

  void ReadM3u(const std::vector<std::string>& Lines, const std::string& Folder) {
    // Holds the title and length until the next name line; blank lines and other comments between
    // them do not clear it.
    TListedFile pending;
    for (const std::string& line : Lines) {
      if (line.empty()) continue;
      if (StartsNoCase(line, "#EXTINF:")) {
        ReadExtInf(std::string_view(line).substr(8), pending);
      } else if (line.front() != '#') {
        Add(line, Folder, std::move(pending));
        // Reset after the move, so that a name without its own #EXTINF does not inherit the
        // previous details.
        pending = {};
      }
    }
  }

  // "#EXTINF:215,Artist - Title" or "#EXTINF:-1 key="a,b",Title": the title follows the first
  // comma outside quotes.
  static void ReadExtInf(std::string_view Info, TListedFile& Pending) {
    bool quoted = false;
    std::size_t comma = std::string_view::npos;
    for (std::size_t i = 0; i < Info.size() && comma == std::string_view::npos; ++i) {
      if (Info[i] == '"') quoted = !quoted;
      if (Info[i] == ',' && !quoted) comma = i;
    }
    const std::string_view head = Info.substr(0, comma);
    // For -1 key="a,b",Title the head is cut at its first blank to "-1", which Milliseconds turns
    // into no length. Without a comma the whole text is the head.
    Pending.Time = Milliseconds(head.substr(0, head.find_first_of(" \t")));
    Pending.Title =
        comma == std::string_view::npos ? "" : std::string(Trim(Info.substr(comma + 1)));
  }

  // The fields of an entry may come in any order, so they are gathered by number first and added
  // in numeric order, File2 before File10. A repeated field replaces the earlier one.
  void ReadPls(const std::vector<std::string>& Lines, const std::string& Folder) {
    std::map<long, TListedFile> entries;
    std::map<long, std::string> names;
    for (const std::string& line : Lines) {
      // Only the first equals sign splits the line, so a file name may contain others.
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string_view key = Trim(std::string_view(line).substr(0, equals));
      const std::string_view value = Trim(std::string_view(line).substr(equals + 1));
      for (const std::string_view field : {"file", "title", "length"}) {
        if (!StartsNoCase(key, field) || key.size() == field.size()) continue;
        char* end = nullptr;
        const std::string digits(key.substr(field.size()));
        const long number = std::strtol(digits.c_str(), &end, 10);
        if (*end != '\0') continue;
        if (field == "file") names[number] = value;
        if (field == "title") entries[number].Title = value;
        if (field == "length") entries[number].Time = Milliseconds(value);
      }
    }
    // Only numbers with a file name are added; a title or length alone is dropped, and a name
    // alone gets empty details.
    for (auto& [number, name] : names) Add(name, Folder, std::move(entries[number]));
  }

  void Add(const std::string& Entry, const std::string& Folder, TListedFile Listed) {
    std::string name = Entry;
    if (StartsNoCase(Entry, "file://")) {
      name = FileAddressName(Entry);
    } else if (Entry.find("://") != std::string::npos) {
      Result_.Addresses.push_back(Entry);
      return;
    }
    std::string fullName = Resolve(name, Folder);
    // A backslash is a legal character in a file name here, so the name is tried as written first.
    // Only if that is no file is "Music\a.mp3" tried as "Music/a.mp3".
    if (!IsRegularFile(fullName) && name.find('\\') != std::string::npos) {
      std::string slashed = name;
      for (char& c : slashed) c = c == '\\' ? '/' : c;
      if (IsRegularFile(Resolve(slashed, Folder))) fullName = Resolve(slashed, Folder);
    }
    if (!IsRegularFile(fullName)) {
      Result_.Missing.push_back(Entry);
      return;
    }
    if (IsPlaylistFileName(fullName)) {
      // Checked before the list enters Reading_, so one refused here can still be read when a
      // shallower list names it.
      if (Depth_ >= MaxPlaylistNesting) {
        Result_.TooDeep.push_back(std::move(fullName));
      } else if (Reading_.insert(Canonical(fullName)).second) {
        ++Depth_;
        if (!Read(fullName)) Result_.Missing.push_back(Entry);
        --Depth_;
      }
      return;
    }
    Listed.FullName = std::move(fullName);
    Result_.Files.push_back(std::move(Listed));
  }

  // An absolute Name ignores Folder. The tidying is by text alone: "../a.mp3" in "/music/lists/"
  // gives "/music/a.mp3".
  static std::string Resolve(const std::string& Name, const std::string& Folder) {
    std::filesystem::path path(Name);
    if (path.is_relative()) path = std::filesystem::path(Folder) / path;
    return path.lexically_normal().string();
  }

  TListedFiles& Result_;
  std::set<std::string> Reading_;
  int Depth_ = 1;  // lists being read, the one the reader was asked for included
};

// Seconds with up to three decimals, as short as the value allows: "215", "215.347", "-1".
std::string SecondsText(std::uint32_t Time) {
  // Zero stands for an unknown length; Milliseconds reads the "-1" back as none.
  if (Time == 0) return "-1";
  std::string text = std::to_string(Time / 1000);
  // 215500 gives ".500" and ends as "215.5". The zeros are stripped only when rest is not 0, so a
  // digit other than zero stops the loop and whole seconds such as "210" keep theirs.
  if (const std::uint32_t rest = Time % 1000; rest != 0) {
    char decimals[8];
    std::snprintf(decimals, sizeof decimals, ".%03u", rest);
    text += decimals;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

// A line break in a title would otherwise start a new line, which ReadM3u could take for a file
// name.
std::string OneLine(std::string Text) {
  for (char& c : Text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return Text;
}

}  // namespace

TListedFiles ReadPlaylistFile(const std::string& FullName) {
  TListedFiles result;
  TReader reader(result);
  reader.Enter(FullName);
  result.Readable = reader.Read(FullName);
  return result;
}

std::string ExtendedM3uText(const std::vector<TFileToWrite>& Files, const std::string& Folder,
                            std::size_t* Listed) {
  std::string text = "#EXTM3U\n";
  std::size_t listed = 0;
  for (const TFileToWrite& file : Files) {
    if (file.FullName.find_first_of("\r\n") != std::string::npos) continue;  // no line holds it
    std::string name = file.FullName;
    // Folder must end with '/', as WritePlaylistFile passes it, so that "/music/" does not match
    // "/music2/a.mp3". Files outside it keep their full names.
    if (!Folder.empty() && name.rfind(Folder, 0) == 0) {
      name.erase(0, Folder.size());
      // ReadM3u would skip a line starting with '#'; Resolve removes the "./" again when the list
      // is read.
      if (name.front() == '#') name.insert(0, "./");  // not a comment
    }
    text += "#EXTINF:" + SecondsText(file.Time) + ',' + OneLine(file.Title) + '\n';
    text += name + '\n';
    ++listed;
  }
  if (Listed != nullptr) *Listed = listed;
  return text;
}

lirovanto::files::FileOutcome WritePlaylistFile(const std::string& FullName,
                                                const std::vector<TFileToWrite>& Files,
                                                std::size_t* Listed) {
  // Through a link of the user's, the names are relative to the file the link leads to.
  const lirovanto::files::FileOutcome target = lirovanto::files::inspectFile(FullName);
  if (!target.ok()) return target;
  const std::string folder = std::filesystem::path(target.path).parent_path().string() + '/';
  // The save goes to FullName, while the names inside are relative to the folder of target.path.
  // Listed is set before the save is tried, so its count says nothing about success; if
  // inspectFile fails, it is left untouched.
  return lirovanto::files::saveFile(FullName, ExtendedM3uText(Files, folder, Listed));
}
