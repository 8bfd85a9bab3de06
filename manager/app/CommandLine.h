// CommandLine.h: text helpers of the panels window's command line, shared with its key handling.
#pragma once

#include <string>

namespace lv::commandline {

std::string trim(const std::string& s);  // without leading and trailing blanks and tabs
bool isPrintableKey(int key);            // a key that types a character

}  // namespace lv::commandline
