// PanelItems.h: playlist entries as the host's panel items, and the texts of their columns.
#pragma once

#include <cstdint>
#include <string>

#include "Plugin.h"
#include "playlist/Playlist.h"

// How an entry is marked in the number column: the playing one, and whether it is paused.
enum class TEntryMark { emNone, emPlaying, emPaused };

// The number column: Number in decimal, right-aligned in three characters, never cut, and the
// entry's mark right after it ("  3►" playing, "  3‖" paused).
std::string PanelNumberText(std::uint32_t Number, TEntryMark Mark = TEntryMark::emNone);
// The time column: whole minutes right-aligned in two characters, a colon, and the seconds in
// two digits; milliseconds are dropped.
std::string PanelTimeText(std::uint32_t TimeMs);

// Fills the zeroed Item from Entry, shown as number Number (its NumberOfLinks) with Mark.
// Allocates the description and the column texts; on failure it throws, and what it allocated
// so far is already recorded in Item for ReleasePanelItem.
void FillPanelItem(TPluginPanelItem& Item, const TPlaylistEntry& Entry, std::uint32_t Number,
                   TEntryMark Mark = TEntryMark::emNone);
// Frees what FillPanelItem allocated and clears those fields.
void ReleasePanelItem(TPluginPanelItem& Item) noexcept;
