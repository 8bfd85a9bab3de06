// ConsoleTextTest.cpp: the console text contract against one table of texts: how each decodes,
// how many columns it takes, where it is cut and how it is escaped for a terminal.
#include <gtest/gtest.h>

#include "ConsoleText.h"

namespace {

using lirovanto::text::Char;
using lirovanto::text::charColumns;
using lirovanto::text::cutToColumns;
using lirovanto::text::decodeAt;
using lirovanto::text::escapeControls;
using lirovanto::text::isValidUtf8;
using lirovanto::text::textColumns;

// Runs each sample text through validation, width, cutting and escaping, so that the four
// functions are held to one view of the same bytes. A second table checks the decoder by itself,
// and a third checks the width of single code points at the borders of their ranges. The tests
// share no state and can run in any order.
TEST(ConsoleTextTest, MeasuresCutsAndEscapesEveryKindOfText) {
  // CutTo is the column limit given to the cut, and Cut is the prefix expected to fit in it.
  struct TCase {
    const char* What;
    std::string_view Text;
    bool Valid;
    int Columns;
    int CutTo;
    std::string_view Cut;
    std::string_view Escaped;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\xFF"
  // followed directly by b would be read as one longer escape.
  const TCase cases[] = {
      {"ascii", "abc", true, 3, 2, "ab", "abc"},
      {"cyrillic", "Привет", true, 6, 3, "При", "Привет"},
      {"cjk wide", "日本語", true, 6, 3, "日", "日本語"},
      {"wide char not split", "a日", true, 3, 2, "a", "a日"},
      {"emoji wide", "\xF0\x9F\x8E\xB5!", true, 3, 2, "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5!"},
      {"combining mark stays with its base", "e\xCC\x81x", true, 2, 1, "e\xCC\x81", "e\xCC\x81x"},
      {"zero-width joiner and bom", "a\xE2\x80\x8D\xEF\xBB\xBF", true, 1, 1,
       "a\xE2\x80\x8D\xEF\xBB\xBF", "a\xE2\x80\x8D\xEF\xBB\xBF"},
      {"stray byte",
       "a\xFF"
       "b",
       false, 3, 2, "a\xFF", "a\\xffb"},
      {"cut sequence: two stray bytes", "a\xE6\x97", false, 3, 2, "a\xE6", "a\\xe6\\x97"},
      {"overlong slash", "\xC0\xAF", false, 2, 1, "\xC0", "\\xc0\\xaf"},
      {"overlong three bytes", "\xE0\x80\xAF", false, 3, 3, "\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
      {"surrogate", "\xED\xA0\x80", false, 3, 3, "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 4, 4, "\xF4\x90\x80\x80",
       "\\xf4\\x90\\x80\\x80"},
      {"c0 controls", "a\tb\x1b[1m\x01\x7f", true, 9, 9, "a\tb\x1b[1m\x01\x7f",
       "a\\tb\\e[1m\\x01\\x7f"},
      {"named c0", "\a\b\n\v\f\r", true, 6, 6, "\a\b\n\v\f\r", "\\a\\b\\n\\v\\f\\r"},
      {"c1 controls",
       "\xC2\x9B"
       "2J\xC2\x85",
       true, 4, 1, "\xC2\x9B", "\\u009b2J\\u0085"},
      {"nbsp is no control", "\xC2\xA0", true, 1, 1, "\xC2\xA0", "\xC2\xA0"},
      {"nothing fits", "ab", true, 2, 0, "", "ab"},
      {"empty", "", true, 0, 5, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(isValidUtf8(c.Text), c.Valid);
    // Bytes that do not decode count one column each, so "a\xE6\x97" measures 1 + 1 + 1 = 3.
    EXPECT_EQ(textColumns(c.Text), c.Columns);
    // A character is kept whole or dropped: "a日" cut to 2 gives "a", since the wide character
    // would end at column 3. Zero-width marks after the last fitting character stay with it.
    EXPECT_EQ(cutToColumns(c.Text, c.CutTo), c.Cut);
    EXPECT_EQ(escapeControls(c.Text), c.Escaped);
  }
}

TEST(ConsoleTextTest, DecodesOneCharacterAndTellsACutSequenceFromABadOne) {
  struct TCase {
    std::string_view Text;
    Char::Kind Kind;
    char32_t Code;
    std::size_t Length;
  };
  // E6 announces three bytes. With fewer left in the text the result is Cut, even when the next
  // one is A; with AB behind it all three are there and do not fit, so it is Invalid. Both report
  // the first byte as code and length 1.
  const TCase cases[] = {
      {"A", Char::Kind::Valid, U'A', 1},
      {"\xD0\x96", Char::Kind::Valid, U'\u0416', 2},
      {"\xE6\x97\xA5", Char::Kind::Valid, U'\u65E5', 3},
      {"\xF0\x9F\x8E\xB5", Char::Kind::Valid, U'\U0001F3B5', 4},
      {"\xE6\x97", Char::Kind::Cut, 0xE6, 1},
      {"\xE6"
       "A",
       Char::Kind::Cut, 0xE6, 1},  // the bytes present are read later
      {"\xE6"
       "AB",
       Char::Kind::Invalid, 0xE6, 1},
      {"\x80", Char::Kind::Invalid, 0x80, 1},
      {"\xC1\xBF", Char::Kind::Invalid, 0xC1, 1},
      {"\xF5\x80\x80\x80", Char::Kind::Invalid, 0xF5, 1},
  };
  for (const TCase& c : cases) {
    // Prints the bytes readably, since several samples are not valid UTF-8.
    SCOPED_TRACE(testing::PrintToString(c.Text));
    const Char got = decodeAt(c.Text, 0);
    EXPECT_EQ(got.kind, c.Kind);
    EXPECT_EQ(got.code, c.Code);
    EXPECT_EQ(got.length, c.Length);
  }
}

TEST(ConsoleTextTest, WidthTablesHaveTheirEdges) {
  // Pairs sit on both sides of a border: U+036F is the last combining mark of its block with width
  // 0, and U+0370 is back to 1.
  const std::pair<char32_t, int> cases[] = {
      {U'\u02FF', 1},     {U'\u0300', 0},     {U'\u036F', 0}, {U'\u0370', 1},  // combining marks
      {U'\u10FF', 1},     {U'\u1100', 2},     {U'\u115F', 2}, {U'\u1160', 1},  // Hangul jamo
      {U'\u4E00', 2},     {U'\uAC00', 2},     {U'\uD7A3', 2}, {U'\uD7A4', 1},  // CJK, Hangul
      {U'\uFF01', 2},     {U'\uFF61', 1},  // full- and half-width
      {U'\U00020000', 2}, {U'\U000E0100', 0}, {0x1B, 1},      {0x85, 1},
  };
  // The cast makes the code print as a hex number in the failure message.
  for (const auto& [code, columns] : cases)
    EXPECT_EQ(charColumns(code), columns) << std::hex << static_cast<unsigned>(code);
}

}  // namespace
