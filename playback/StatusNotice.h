// StatusNotice.h: short notes the status line shows for a while in place of the title: one
// that replaces whatever shows (the volume while a key changes it), and notes that wait their
// turn, so that each is seen (every entry passed over when several fail in a row).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// A note, and the part of it that names a file: when the note is too long for the line, that
// part is shortened in its middle before anything else of the note is cut.
struct TStatusNote {
  std::string Text;
  std::size_t NameAt = std::string::npos;  // npos: no part may be shortened
  std::size_t NameLength = 0;
};

// Shows Text from the next pass of the monitor on, for Duration, in place of the note showing;
// a waiting note's turn comes after it. Any thread.
void ShowStatusNotice(std::string Text,
                      std::chrono::milliseconds Duration = std::chrono::milliseconds(2000));
// Shows Note for Duration once the notes before it have had their time. A note showing when a
// replacing one comes is shown again, whole, after it. Any thread.
void QueueStatusNotice(TStatusNote Note, std::chrono::milliseconds Duration);
// Shows Text at once for Duration, in place of the note showing and of every waiting one (a
// note that says what they all came to). Any thread.
void ReplaceStatusNotices(std::string Text, std::chrono::milliseconds Duration);
// Forgets every note: a new run of the player starts without the last one's.
void ClearStatusNotices();
// The note to show now, with Text "" when none is. Any thread.
TStatusNote CurrentStatusNotice();
