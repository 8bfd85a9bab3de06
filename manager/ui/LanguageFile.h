// LanguageFile.h: reading a language file (NAME.CODE.lng), a plugin's or the program's own,
// into its numbered messages.
#pragma once

#include <string>
#include <vector>

namespace lv {

// The messages of a language file, numbered from 0 in file order. Throws std::runtime_error
// when the file cannot be read.
std::vector<std::string> readLanguageFile(const std::string& path);

// Parses the text of a language file (see readLanguageFile).
std::vector<std::string> parseLanguageText(const std::string& text);

// The language file of a plugin for `language` ("en", "ru"): beside the shared object, with
// its base name; English when the language has none; "" when there is no file at all.
std::string languageFileForModule(const std::string& modulePath, const std::string& language);

// The host language from a LANG-style value: "ru" for ru*, else "en".
std::string languageFromLocale(const char* lang);

}  // namespace lv
