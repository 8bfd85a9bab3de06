// BigGlyphs.cpp: the glyph tables and the five drawing procedures of the player window.
#include "player_window/BigGlyphs.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "FarColor.h"
#include "plugin/core/StartupInfo.h"
#include "trace/Trace.h"

// Draws times, a progress bar and a volume gauge as rows of block characters. Each drawing
// procedure picks rows from the glyph tables or builds them from single cells, and DrawText
// converts every row with OemToUtf8 before the host gets it. WriteBigTimeEx builds on
// WriteBigTime, which places single glyphs with WriteBigNumber. The arithmetic of the bar stands
// apart in ProgressCells, so the dialog's refresh can find out whether the bar would change
// without drawing it. Coordinates are passed on to the host unchanged; callers add the window's
// corner themselves.
const char* const Digits[10][3] = {
    {"\xDC\xDC\xDC", "\xDB\x20\xDB", "\xDB\xDC\xDB"},  // 0
    {"\x20\x20\xDC", "\x20\x20\xDB", "\x20\x20\xDB"},  // 1
    {"\xDC\xDC\xDC", "\xDC\xDC\xDB", "\xDB\xDC\xDC"},  // 2
    {"\xDC\xDC\xDC", "\xDC\xDC\xDB", "\xDC\xDC\xDB"},  // 3
    {"\xDC\x20\xDC", "\xDB\xDC\xDB", "\x20\x20\xDB"},  // 4
    {"\xDC\xDC\xDC", "\xDB\xDC\xDC", "\xDC\xDC\xDB"},  // 5
    {"\xDC\xDC\xDC", "\xDB\xDC\xDC", "\xDB\xDC\xDB"},  // 6
    {"\xDC\xDC\xDC", "\x20\x20\xDB", "\x20\x20\xDB"},  // 7
    {"\xDC\xDC\xDC", "\xDB\xDC\xDB", "\xDB\xDC\xDB"},  // 8
    {"\xDC\xDC\xDC", "\xDB\xDC\xDB", "\xDC\xDC\xDB"},  // 9
};

// The colon's dots are the upper halves of the middle and bottom rows.
const char* const Other[2][3] = {
    {"\x20", "\xDF", "\xDF"},  // colon
    {"", "", ""},
};

// From 1 to 4 a single half block goes round the two cells: lower left, upper left, upper right,
// lower right. 0 is blank and 9 fills both cells.
const char* const DNum[10] = {"\x20\x20", "\xDC\x20", "\xDF\x20", "\x20\xDF", "\x20\xDC",
                              "\xDC\x20", "\xDF\x20", "\xDC\xDF", "\xDF\xDC", "\xDB\xDB"};

namespace {

constexpr char ProgressFull = '\xDB';
constexpr char ProgressEmpty = '\xB0';

// The volume gauge styles: letters 'a', 'b', ... stand for the steps in fill order.
struct TVolumeStyle {
  // Nine characters a row. Only the letters are replaced when drawing; '+', '-' and spaces are
  // shown as they stand.
  const char* Rows[3];
  // Must equal the number of letters in Rows, which run from 'a' without a gap: 21 means 'a' to
  // 'u', 13 means 'a' to 'm'. A letter beyond it would be drawn as a letter.
  int Chars;
  // Code page 437 bytes. None may be a letter used in Rows, or a later step would replace a cell
  // already filled.
  char Empty, Half, Full;
};

// The first style fills row by row from the bottom, the second in slanting steps from the left,
// the third along a band that rises to the right. The third uses control codes as cells, which
// become visible only through the Cp437 table.
constexpr TVolumeStyle VolumeStyles[3] = {
    {{"opqrstu +", " hijklmn ", "- abcdefg"}, 21, '\xB0', '\xDC', '\xDB'},
    {{"abdgjmp +", " cehknqs ", "- filortu"}, 21, '\xB0', '\xDF', '\xDB'},
    {{"    hjl +", " acegikm ", "- bdf    "}, 13, '\x07', '\x01', '\x02'},
};

// What code page 437 shows for each byte.
constexpr char16_t Cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The dialog text colour, asked for on every drawing.
std::int32_t DialogTextColor() {
  // Light grey on black when the host offers no colour service.
  if (StartupInfo.AdvControl == nullptr) return 0x07;
  const intptr_t answer =
      StartupInfo.AdvControl(StartupInfo.ModuleNumber, ACTL_GETCOLOR, COL_DIALOGTEXT);
  // The low byte is the console attribute: text colour in the lower four bits, background in the
  // upper four.
  return static_cast<std::int32_t>(answer & 0xFF);
}

// Takes code page 437 bytes, not UTF-8. The converted string lives only until the host's call
// returns.
void DrawText(std::int32_t X, std::int32_t Y, std::int32_t Color, std::string_view Oem) {
  if (StartupInfo.Text == nullptr) return;
  StartupInfo.Text(X, Y, Color, OemToUtf8(Oem).c_str());
}

// Two digits at least: "7" becomes "07".
std::string TwoDigits(std::uint32_t Value) {
  // Only pads, never cuts: 100 stays "100". The result has at least two characters, so
  // WriteBigTime can index 0 and 1 without a check.
  std::string text = std::to_string(Value);
  if (text.size() == 1) text.insert(0, "0");
  return text;
}

}  // namespace

std::string OemToUtf8(std::string_view Oem) {
  std::string utf8;
  // Three bytes are the most that a 16-bit code takes in UTF-8, so the string never has to grow.
  utf8.reserve(Oem.size() * 3);
  for (const char byte : Oem) {
    // Where char is signed, a byte such as 0xDB would be a negative index without the cast.
    const char16_t code = Cp437[static_cast<unsigned char>(byte)];
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // The full block, for example: 0xDB maps to 0x2588 and becomes E2 96 88.
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

void WriteBigNumber(std::int32_t X, std::int32_t Y, char Chr) {
  const std::int32_t color = DialogTextColor();
  const char* const* glyph = Chr >= '0' && Chr <= '9' ? Digits[Chr - '0'] : Other[0];
  for (std::int32_t row = 0; row < 3; ++row) DrawText(X, Y + row, color, glyph[row]);
}

void WriteBigTime(std::int32_t X, std::int32_t Y, std::uint32_t Time) {
  const std::uint32_t seconds = Time / 1000;
  // From 100 minutes on only the first two digits of the minutes are shown.
  const std::string minutes = TwoDigits(seconds / 60);
  // A digit takes three columns and a gap, the colon one and a gap, hence the offsets 0, 4, 8, 10
  // and 14. A Time of 83456 is 83 seconds and draws "01:23".
  WriteBigNumber(X, Y, minutes[0]);
  WriteBigNumber(X + 4, Y, minutes[1]);
  WriteBigNumber(X + 8, Y, ':');
  const std::string secs = TwoDigits(seconds % 60);
  WriteBigNumber(X + 10, Y, secs[0]);
  WriteBigNumber(X + 14, Y, secs[1]);
}

void WriteBigTimeEx(std::int32_t X, std::int32_t Y, std::uint32_t Time) {
  WriteBigTime(X, Y, Time);
  // Always 0 to 9, so it stays inside DNum: 83456 leaves 456, which gives 4.
  const std::uint32_t tenths = (Time % 1000) / 100;
  DrawText(X + 18, Y + 2, DialogTextColor(), DNum[tenths]);
}

std::int32_t ProgressCells(std::int32_t Size, std::int64_t Pos, std::int64_t Length) {
  std::int64_t filled = 0;
  // With no length known the bar stays empty, and the division by zero is avoided.
  if (Length != 0) {
    std::int64_t product = 0;
    // The exact integer product is used whenever it fits 64 bits. For Size 60, Pos 90000 and
    // Length 240000 it is 5400000, which divides to 22 cells, rounded down.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(Size), Pos, &product)) {
      const long double share = static_cast<long double>(Size) * static_cast<long double>(Pos) /
                                static_cast<long double>(Length);
      // The limits are tested before the cast, because converting a floating value outside the
      // integer's range is undefined.
      filled = share >= static_cast<long double>(Size) ? Size
               : share <= 0                            ? 0
                                                       : static_cast<std::int64_t>(share);
    } else {
      filled = product / Length;
    }
  }
  // A position past the end fills the bar; one before the start (or a negative length)
  // leaves it empty instead of making it longer than Size.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(filled, 0, std::max<std::int32_t>(Size, 0)));
}

void WriteProgress(std::int32_t X, std::int32_t Y, std::int32_t Size, std::int64_t Pos,
                   std::int64_t Length) {
  // Never more than a non-negative Size, so the filled and empty runs together cover exactly Size
  // cells and overwrite the whole previous bar.
  const int full = ProgressCells(Size, Pos, Length);
  const std::string line = LoopStr(std::string_view(&ProgressFull, 1), full) +
                           LoopStr(std::string_view(&ProgressEmpty, 1), Size - full);
  DrawText(X, Y, DialogTextColor(), line);
}

void WriteVolume(std::int32_t X, std::int32_t Y, std::int32_t VolType, std::int32_t Volume,
                 std::int32_t MaxVolume) {
  const TVolumeStyle& style = VolumeStyles[VolType == 1 ? 0 : VolType == 2 ? 1 : 2];
  // Copies, because the letters are replaced in place and the style tables are constant.
  std::string rows[3] = {style.Rows[0], style.Rows[1], style.Rows[2]};
  const std::int32_t color = DialogTextColor();

  // Half steps: 0 is an empty gauge, 2 * Chars a full one. A volume below 0 shows empty, one
  // above MaxVolume full, and no MaxVolume of 0 or less divides by zero.
  std::int64_t halves = 0;
  if (MaxVolume > 0) {
    // Widened to 64 bits before multiplying. In style 3, volume 50 of 100 gives 50 * 13 * 2 / 100
    // = 13 half steps.
    halves = static_cast<std::int64_t>(Volume) * style.Chars * 2 / MaxVolume;
  }
  halves = std::clamp<std::int64_t>(halves, 0, 2 * style.Chars);

  for (int step = 0; step < style.Chars; ++step) {
    char cell = style.Empty;
    // With 13 half steps, steps 0 to 5 are full, step 6 (letter 'g') is half, and the rest are
    // empty.
    if (step < halves / 2) {
      cell = style.Full;
    } else if (halves % 2 == 1 && step == halves / 2) {
      cell = style.Half;
    }
    const char letter = static_cast<char>('a' + step);
    // A letter stands in just one of the rows, but searching all three saves a table of positions.
    for (std::string& row : rows) std::replace(row.begin(), row.end(), letter, cell);
  }
  for (std::int32_t row = 0; row < 3; ++row) {
    DrawText(X, Y + row, color, rows[static_cast<std::size_t>(row)]);
  }
}

void WriteVolumeNumber(std::int32_t X, std::int32_t Y, std::int32_t Volume) {
  char text[16];
  // Five digits, the sign and three spaces make nine columns, so 50 becomes "   50%   " and covers
  // the gauge's width. Even the longest 32-bit value, eleven characters with its minus, fits the
  // buffer with its terminator.
  std::snprintf(text, sizeof text, "%5d%%   ", static_cast<int>(Volume));
  DrawText(X, Y, DialogTextColor(), text);
}
