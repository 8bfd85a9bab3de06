// PluralTest.cpp: the form that goes with a count, in English and in Russian, and groups
// replaced in a text.
#include <gtest/gtest.h>

#include "Plural.h"

namespace {

using lirovanto::text::pluralForm;
using lirovanto::text::withPlural;

// Checks that a count selects the right word form, first from a bare list of forms and then from
// groups in braces inside a longer text.
TEST(PluralTest, EachRulePicksTheFormOfTheCount) {
  struct TCase {
    std::uint64_t Count;
    const char* English;
    const char* Russian;
  };
  // Russian goes by the last digits: 21 and 101 take the first form and 22 the second, but 11 to
  // 14 take the third. English uses its first form for 1 alone, so 21 gives "files".
  const TCase cases[] = {
      {0, "files", "файлов"},   {1, "file", "файл"},         {2, "files", "файла"},
      {4, "files", "файла"},    {5, "files", "файлов"},      {11, "files", "файлов"},
      {12, "files", "файлов"},  {14, "files", "файлов"},     {21, "files", "файл"},
      {22, "files", "файла"},   {25, "files", "файлов"},     {101, "files", "файл"},
      {111, "files", "файлов"}, {1000002, "files", "файла"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(pluralForm("file|files", c.Count), c.English) << c.Count;
    EXPECT_EQ(pluralForm("файл|файла|файлов", c.Count), c.Russian) << c.Count;
  }
  // A text without a bar is its own only form.
  EXPECT_EQ(pluralForm("шт.", 5), "шт.");
}

TEST(PluralTest, GroupsInATextTakeTheirForms) {
  // The %1 marker stays in place; only the group is replaced.
  EXPECT_EQ(withPlural("%1 {file|files} could not be read", 1), "%1 file could not be read");
  EXPECT_EQ(withPlural("{byte|bytes} in {one|many}", 3), "bytes in many");
  EXPECT_EQ(withPlural("no group", 3), "no group");
  EXPECT_EQ(withPlural("an open { stays", 3), "an open { stays");
  EXPECT_EQ(withPlural("{a|b} and { open", 1), "a and { open");
  EXPECT_EQ(withPlural("", 1), "");
}

}  // namespace
