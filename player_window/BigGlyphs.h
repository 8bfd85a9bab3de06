// BigGlyphs.h: the player window's large block-character displays: big digits for the times,
// the tenths indicator, the progress bar and the volume gauge.
//
// The glyph tables hold console (OEM, code page 437) bytes. Drawing turns every byte into the
// Unicode character that code page shows for it and hands UTF-8 to the host's Text service, in
// the dialog text colour fetched anew on every call. The procedures keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Big digits '0' to '9': three rows of three cells each, row 0 on top.
extern const char* const Digits[10][3];
// Entry 0 is the colon (one cell wide); entry 1 is blank and never drawn.
extern const char* const Other[2][3];
// The tenths-of-a-second indicator, two cells, by tenths digit.
extern const char* const DNum[10];

// The UTF-8 text of code page 437 bytes: each byte becomes the character that the code page
// shows for it (control codes as their glyphs: 0x01 smiling face, 0x07 bullet, ...).
std::string OemToUtf8(std::string_view Oem);

// One big glyph at rows Y to Y+2; every character but a digit draws the colon.
void WriteBigNumber(std::int32_t X, std::int32_t Y, char Chr);
// Minutes and seconds of Time (ms) as "mm:ss" in big glyphs, columns X to X+16.
void WriteBigTime(std::int32_t X, std::int32_t Y, std::uint32_t Time);
// WriteBigTime plus the tenths indicator at (X+18, Y+2).
void WriteBigTimeEx(std::int32_t X, std::int32_t Y, std::uint32_t Time);
// How many of a bar's Size cells the part Pos of Length fills (0 to Size).
std::int32_t ProgressCells(std::int32_t Size, std::int64_t Pos, std::int64_t Length);
// A bar of Size cells on row Y, the part Pos of Length filled.
void WriteProgress(std::int32_t X, std::int32_t Y, std::int32_t Size, std::int64_t Pos,
                   std::int64_t Length);
// The nine-by-three volume gauge in style VolType (1, 2, any other value: 3).
void WriteVolume(std::int32_t X, std::int32_t Y, std::int32_t VolType, std::int32_t Volume,
                 std::int32_t MaxVolume);
// The volume as a number with a percent sign, nine columns at row Y (under the gauge).
void WriteVolumeNumber(std::int32_t X, std::int32_t Y, std::int32_t Volume);
