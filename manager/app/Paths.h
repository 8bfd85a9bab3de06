// Paths.h: where the program finds its plugins and which language it speaks.
#pragma once

#include <string>

namespace lv {

// The plugins folder: `option` when given, else "plugins" beside the executable (the build
// tree), else the installed folder ("../lib/lirovanto/plugins" beside the executable, then the
// install prefix). "" when none exists.
std::string findPluginsFolder(const std::string& option);

// "ru" or "en": the setting when it has one, else from LC_ALL, LC_MESSAGES or LANG.
std::string chooseLanguage(const std::string& setting);

// The file manager's own help file: beside the program (build tree), else in the installed
// share/lirovanto folder; "" when there is none.
std::string hostHelpFile(const std::string& language);

// The file manager's own language file, found as its help file is.
std::string hostLanguageFile(const std::string& language);

// Chooses the language (see chooseLanguage), tells the UI core and takes the file manager's
// texts from its language file (English built in when there is none). Returns the language.
std::string applyLanguage(const std::string& setting);

// `text` as one word for the shell: unchanged when it holds only characters the shell never
// reads as syntax, else in single quotes with each ' written as '\''.
std::string shellQuote(const std::string& text);

}  // namespace lv
