// StatusNotice.h: a short note the status line shows for a while in place of the title (the
// volume while a key changes it).
#pragma once

#include <chrono>
#include <string>

// Shows Text from the next pass of the monitor on, for Duration. Any thread.
void ShowStatusNotice(std::string Text,
                      std::chrono::milliseconds Duration = std::chrono::milliseconds(2000));
// The note to show now, "" once its time is over. Any thread.
std::string CurrentStatusNotice();
