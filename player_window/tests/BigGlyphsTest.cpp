// BigGlyphsTest.cpp: the glyph tables, and the big times, progress bar and volume gauge as
// they land on the console.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FarColor.h"
#include "PlaybackFixture.h"
#include "Screen.h"
#include "player_window/BigGlyphs.h"

namespace {

using Rows = std::vector<std::string>;

// Records start empty for each test: the constructor clears the calls after the base set-up, so
// exact counts such as 15 or 16 text calls belong to the drawing alone.
class BigGlyphsTest : public PlaybackFixture {
 protected:
  BigGlyphsTest() {
    Host.SetColor(COL_DIALOGTEXT, 0x1E);
    Host.ClearCalls();
  }

  // Paints the calls recorded since the last ClearCalls into one picture. Loops that compare
  // pictures clear first, or cells drawn by an earlier case would still show.
  Screen Drawn() const { return Screen(Host.TextCalls()); }

  // Every drawing is in the dialog text colour and reaches the host as printable UTF-8.
  void ExpectCleanTextCalls() const {
    for (const FakeHost::TTextCall& call : Host.TextCalls()) {
      EXPECT_EQ(call.Color, 0x1E);
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
      // and fail the comparison.
      for (const char byte : call.Str) EXPECT_GE(static_cast<unsigned char>(byte), 0x20);
    }
  }
};

TEST(GlyphTables, HoldTheConsoleBytes) {
  // Each digit is three rows, top to bottom, of three code page 437 bytes: DB is the full block,
  // DC the lower half, DF the upper half and 20 a blank. The 1 uses just its right column.
  const char* const digits[10][3] = {{"\xDC\xDC\xDC", "\xDB\x20\xDB", "\xDB\xDC\xDB"},
                                     {"\x20\x20\xDC", "\x20\x20\xDB", "\x20\x20\xDB"},
                                     {"\xDC\xDC\xDC", "\xDC\xDC\xDB", "\xDB\xDC\xDC"},
                                     {"\xDC\xDC\xDC", "\xDC\xDC\xDB", "\xDC\xDC\xDB"},
                                     {"\xDC\x20\xDC", "\xDB\xDC\xDB", "\x20\x20\xDB"},
                                     {"\xDC\xDC\xDC", "\xDB\xDC\xDC", "\xDC\xDC\xDB"},
                                     {"\xDC\xDC\xDC", "\xDB\xDC\xDC", "\xDB\xDC\xDB"},
                                     {"\xDC\xDC\xDC", "\x20\x20\xDB", "\x20\x20\xDB"},
                                     {"\xDC\xDC\xDC", "\xDB\xDC\xDB", "\xDB\xDC\xDB"},
                                     {"\xDC\xDC\xDC", "\xDB\xDC\xDB", "\xDC\xDC\xDB"}};
  for (int digit = 0; digit < 10; ++digit) {
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(std::string(Digits[digit][row]), digits[digit][row]) << digit << " row " << row;
    }
  }
  // Two cells stand for a tenth of a second, so each of the ten entries is two bytes long, from
  // blank for 0 to two full blocks for 9.
  const char* const dnum[10] = {"\x20\x20", "\xDC\x20", "\xDF\x20", "\x20\xDF", "\x20\xDC",
                                "\xDC\x20", "\xDF\x20", "\xDC\xDF", "\xDF\xDC", "\xDB\xDB"};
  for (int tenth = 0; tenth < 10; ++tenth) EXPECT_EQ(std::string(DNum[tenth]), dnum[tenth]);
  // The colon is one cell wide: a blank row, then two upper half blocks.
  EXPECT_EQ(std::string(Other[0][0]), "\x20");
  EXPECT_EQ(std::string(Other[0][1]), "\xDF");
  EXPECT_EQ(std::string(Other[0][2]), "\xDF");
}

TEST(GlyphTables, ShowAsCodePage437) {
  const struct {
    std::string Oem, Shown;
  } cases[] = {
      {"\xDB\xDC\xDF\xB0", "█▄▀░"},      {"\x01\x02\x07", "☺☻•"}, {"- +09", "- +09"},
      {"\x1B\x7F\x80\xFF", "←⌂Ç\u00A0"}, {"\xE1\xC4\xB3", "ß─│"},
  };
  for (const auto& c : cases) EXPECT_EQ(OemToUtf8(c.Oem), c.Shown);
  // Control bytes have pictures in this code page too, so no byte, zero included, may come out
  // empty or as a control character.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string shown = OemToUtf8(std::string(1, static_cast<char>(byte)));
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(static_cast<unsigned char>(shown[0]), 0x20) << "byte " << byte;
  }
}

TEST_F(BigGlyphsTest, BigTimeShowsMinutesAndSeconds) {
  // Times are cut to whole seconds, not rounded: 59999 ms is still 00:59. From 100 minutes on, the
  // first two digits of the minutes stay: 6000000 ms is 100 minutes and shows 10:00, and the
  // largest value, 71582 minutes 47 seconds, shows 71:47.
  const struct {
    std::uint32_t Time;
    const char* Shown;
  } cases[] = {{0, "00:00"},
               {59999, "00:59"},
               {60000, "01:00"},
               {754321, "12:34"},
               {5999999, "99:59"},
               {6000000, "10:00"},
               {std::numeric_limits<std::uint32_t>::max(), "71:47"}};
  for (const auto& c : cases) {
    Host.ClearCalls();
    WriteBigTime(10, 4, c.Time);
    EXPECT_EQ(ReadBigTime(Drawn(), 10, 4), c.Shown) << c.Time;
    // Five characters of three rows each, with one text call per row.
    EXPECT_EQ(Host.TextCalls().size(), 15u);
  }
  ExpectCleanTextCalls();
}

TEST_F(BigGlyphsTest, BigTimeLaysOutGlyphsWithGaps) {
  WriteBigTime(2, 1, 0);
  // The width is 17: four digits of three cells, a one-cell colon and four gaps. The dots are
  // cells that no call touched; blanks inside a glyph are drawn as real spaces.
  EXPECT_EQ(Drawn().Rows(2, 1, 17, 3),
            (Rows{"▄▄▄.▄▄▄. .▄▄▄.▄▄▄", "█ █.█ █.▀.█ █.█ █", "█▄█.█▄█.▀.█▄█.█▄█"}));
}

TEST_F(BigGlyphsTest, TenthsIndicatorBesideTheSeconds) {
  // The tenth is cut as well: 1234 ms has 2 tenths and picks entry 2 of DNum, 999 ms picks entry
  // 9.
  const struct {
    std::uint32_t Time;
    const char* Shown;
  } cases[] = {{1234, "▀ "}, {999, "██"}, {5000, "  "}, {60700, "▄▀"}};
  for (const auto& c : cases) {
    Host.ClearCalls();
    WriteBigTimeEx(6, 4, c.Time);
    const auto calls = Host.TextCalls();
    ASSERT_EQ(calls.size(), 16u);
    // The indicator comes last, in the bottom row, one gap column after the 17 cells of the time.
    EXPECT_EQ(calls.back().X, 6 + 18);
    EXPECT_EQ(calls.back().Y, 4 + 2);
    EXPECT_EQ(calls.back().Str, c.Shown) << c.Time;
  }
  // Just the last case, 60700 ms, is still recorded here.
  EXPECT_EQ(ReadBigTime(Drawn(), 6, 4), "01:00");
  ExpectCleanTextCalls();
}

TEST_F(BigGlyphsTest, EveryOtherCharacterDrawsTheColon) {
  for (const char chr : {'x', ' ', ':', '\0'}) {
    Host.ClearCalls();
    WriteBigNumber(0, 0, chr);
    EXPECT_EQ(Drawn().Rows(0, 0, 1, 3), (Rows{" ", "▀", "▀"}));
  }
}

TEST_F(BigGlyphsTest, ProgressBarFillsItsShare) {
  constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
  // The filled part is Size * Pos / Length rounded down: 10 * 1 / 3 gives 3 cells. Max is odd, so
  // Max / 2 is slightly under half and fills 4 cells, not 5; a plain 64-bit product of Size and
  // Pos would overflow there.
  const struct {
    std::int32_t Size;
    std::int64_t Pos, Length;
    const char* Shown;
  } cases[] = {
      {10, 1, 3, "███░░░░░░░"},
      {10, 5, 0, "░░░░░░░░░░"},
      {10, 3, 3, "██████████"},
      {10, 9, 3, "██████████"},
      {4, 0, 1000, "░░░░"},
      {0, 1, 2, ""},
      {-5, 1, 2, ""},
      {10, -4, 3, "░░░░░░░░░░"},         // never longer than Size
      {10, Max / 2, Max, "████░░░░░░"},  // no overflow
  };
  for (const auto& c : cases) {
    Host.ClearCalls();
    WriteProgress(6, 8, c.Size, c.Pos, c.Length);
    const auto calls = Host.TextCalls();
    // A size of zero or less still makes one call, with an empty string.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Str, c.Shown) << c.Size << " " << c.Pos << "/" << c.Length;
    EXPECT_EQ(calls[0].X, 6);
    EXPECT_EQ(calls[0].Y, 8);
  }
  ExpectCleanTextCalls();
}

TEST_F(BigGlyphsTest, VolumeGaugeStyles) {
  // Styles 1 and 2 share 21 cells, so 50 of 100 fills 10 and a half: style 1 fills row by row from
  // the bottom (7, then 3 and a half), style 2 from the left across the rows (5, 3 and a half, 2).
  // Style 3 counts seven steps in the middle row: 3 full and a half at 50, and a half already at
  // 4.
  const struct {
    std::int32_t VolType, Volume, MaxVolume;
    Rows Shown;
  } cases[] = {
      {3, 50, 100, {"    ••• +", " ☻☻☻☺••• ", "- ☻☻☻    "}},
      {3, 4, 100, {"    ••• +", " ☺•••••• ", "- •••    "}},
      {3, 100, 100, {"    ☻☻☻ +", " ☻☻☻☻☻☻☻ ", "- ☻☻☻    "}},
      {7, 0, 100, {"    ••• +", " ••••••• ", "- •••    "}},
      {1, 100, 100, {"███████ +", " ███████ ", "- ███████"}},
      {1, 0, 100, {"░░░░░░░ +", " ░░░░░░░ ", "- ░░░░░░░"}},
      {1, 50, 100, {"░░░░░░░ +", " ███▄░░░ ", "- ███████"}},
      {2, 50, 100, {"█████░░ +", " ███▀░░░ ", "- ██░░░░░"}},
      {1, 250, 100, {"███████ +", " ███████ ", "- ███████"}},
      // Out of range: an empty gauge, never a half step or a division by zero.
      {3, -4, 100, {"    ••• +", " ••••••• ", "- •••    "}},
      {3, 50, 0, {"    ••• +", " ••••••• ", "- •••    "}},
      {3, std::numeric_limits<std::int32_t>::max(), 100, {"    ☻☻☻ +", " ☻☻☻☻☻☻☻ ", "- ☻☻☻    "}},
  };
  for (const auto& c : cases) {
    Host.ClearCalls();
    WriteVolume(60, 5, c.VolType, c.Volume, c.MaxVolume);
    EXPECT_EQ(Host.TextCalls().size(), 3u);
    EXPECT_EQ(Drawn().Rows(60, 5, 9, 3), c.Shown)
        << "style " << c.VolType << " volume " << c.Volume << "/" << c.MaxVolume;
  }
  ExpectCleanTextCalls();
}

TEST_F(BigGlyphsTest, ColourIsAskedForOnEveryDrawing) {
  // The colour changes between the two drawings, so a colour remembered from the first would show
  // in the gauge.
  WriteProgress(0, 0, 5, 1, 2);
  Host.SetColor(COL_DIALOGTEXT, 0x70);
  WriteVolume(0, 1, 3, 10, 100);
  const auto calls = Host.TextCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Color, 0x1E);
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].Color, 0x70);
  // One query per drawing, not per text call: the gauge writes three rows after asking once.
  int colourQueries = 0;
  for (const auto& call : Host.AdvControlCalls()) {
    if (call.Command == ACTL_GETCOLOR && call.Param == COL_DIALOGTEXT) ++colourQueries;
  }
  EXPECT_EQ(colourQueries, 2);
}

}  // namespace
