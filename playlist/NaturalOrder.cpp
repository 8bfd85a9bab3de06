// NaturalOrder.cpp: comparing names character by character, with digit runs read as numbers.
#include "playlist/NaturalOrder.h"

#include <cstddef>

#include "ConsoleText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The lower-case form of the letters whose case users see in file names.
char32_t Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2)) {
    return c + 32;  // Latin-1 letters, Greek
  }
  if (c >= 0x410 && c <= 0x42F) return c + 32;  // Cyrillic А..Я
  if (c >= 0x400 && c <= 0x40F) c += 80;        // Cyrillic Ѐ..Џ
  if (c == 0x451) return 0x435;                 // ё sorts with е
  return c;
}

// A run of digits starting at Text[At]: where it ends, and where its value starts once the
// leading zeros are skipped (the last zero stays, so "000" reads as "0").
struct TNumber {
  std::size_t End, Value;
};

TNumber ReadNumber(std::string_view Text, std::size_t At) {
  std::size_t end = At;
  while (end < Text.size() && IsDigit(Text[end])) ++end;
  std::size_t value = At;
  while (value + 1 < end && Text[value] == '0') ++value;
  return {end, value};
}

// Compares the digit runs by value: the longer run without zeros is the larger number, and
// runs of one length compare digit by digit.
int CompareNumbers(std::string_view A, TNumber NumberA, std::string_view B, TNumber NumberB) {
  const std::size_t lengthA = NumberA.End - NumberA.Value, lengthB = NumberB.End - NumberB.Value;
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  return A.substr(NumberA.Value, lengthA).compare(B.substr(NumberB.Value, lengthB));
}

int Sign(long long Value) { return Value < 0 ? -1 : (Value > 0 ? 1 : 0); }

}  // namespace

int NaturalCompare(std::string_view A, std::string_view B) {
  using lirovanto::text::decodeAt;
  // The first difference that only case or leading zeros make decides between names that are
  // otherwise the same.
  int tie = 0;
  std::size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    if (IsDigit(A[i]) && IsDigit(B[j])) {
      const TNumber numberA = ReadNumber(A, i), numberB = ReadNumber(B, j);
      if (const int order = CompareNumbers(A, numberA, B, numberB); order != 0) return order;
      if (tie == 0) tie = Sign(static_cast<long long>(numberB.End - j) - (numberA.End - i));
      i = numberA.End;
      j = numberB.End;
      continue;
    }
    const auto charA = decodeAt(A, i), charB = decodeAt(B, j);
    const char32_t foldedA = Fold(charA.code), foldedB = Fold(charB.code);
    if (foldedA != foldedB) return foldedA < foldedB ? -1 : 1;
    if (tie == 0 && charA.code != charB.code) tie = charA.code < charB.code ? -1 : 1;
    i += charA.length;
    j += charB.length;
  }
  if (i < A.size() || j < B.size()) return i < A.size() ? 1 : -1;
  if (tie != 0) return tie;
  return A.compare(B) < 0 ? -1 : (A == B ? 0 : 1);
}
