// LanguageFile.cpp: the language file format: "#language" header, comments, quoted messages.
#include "ui/LanguageFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace lv {
namespace {

// Locates a module's language file and turns it into messages whose position in the vector is
// their number. languageFromLocale supplies a language code, languageFileForModule tries that code
// and then English, and readLanguageFile passes the whole file to parseLanguageText, which makes
// one message of each line that is neither blank nor a '#' line. Inserting or removing a message
// line therefore renumbers those after it.
bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The text between the first quote and its closing quote, with escapes resolved. A line
// without an opening quote is taken as it stands (trimmed).
std::string messageOf(const std::string& line) {
  size_t open = line.find('"');
  if (open == std::string::npos) {
    size_t b = line.find_first_not_of(" \t");
    size_t e = line.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
  }
  std::string out;
  // Without a closing quote the message runs to the end of the line; text after a closing quote is
  // dropped.
  for (size_t i = open + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') break;
    // A backslash that ends the line has nothing to escape and is kept as a plain character.
    if (c == '\\' && i + 1 < line.size()) {
      char n = line[++i];
      switch (n) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps its backslash, so \d stays \d.
        default:
          out += '\\';
          out += n;
          break;
      }
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> parseLanguageText(const std::string& text) {
  std::vector<std::string> messages;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so CRLF endings arrive here with their '\r'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // A line holding just "" still adds an empty message, which keeps the later numbers in place.
    messages.push_back(messageOf(line));
  }
  return messages;
}

std::vector<std::string> readLanguageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the language file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parseLanguageText(text.str());
}

std::string languageFileForModule(const std::string& modulePath, const std::string& language) {
  size_t slash = modulePath.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : modulePath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
  // Only the last extension goes: "dir/foo.bar.so" with "ru" looks for "dir/foo.bar.ru.lng". A dot
  // at the start of the name is not taken as an extension.
  if (size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  for (const std::string& code : {language, std::string("en")}) {
    std::string candidate = dir + base + "." + code + ".lng";
    if (isFile(candidate)) return candidate;
  }
  return {};
}

std::string languageFromLocale(const char* lang) {
  std::string l = lang ? lang : "";
  // rfind from position 0 can match only at the start, so this is a prefix test: "ru_RU.UTF-8"
  // gives "ru", and null, read as "", gives "en".
  return l.rfind("ru", 0) == 0 ? "ru" : "en";
}

}  // namespace lv
