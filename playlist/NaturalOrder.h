// NaturalOrder.h: the order people expect of numbered file names. Runs of digits compare as
// numbers (track2 before track10), letters compare without case (Latin, Latin-1, Greek and
// Cyrillic), and names that differ only in case or leading zeros still get a fixed order.
#pragma once

#include <string_view>

// Negative when A comes first, positive when B does, 0 only for equal bytes.
int NaturalCompare(std::string_view A, std::string_view B);

inline bool NaturalLess(std::string_view A, std::string_view B) { return NaturalCompare(A, B) < 0; }
