// PanelItems.cpp: building and freeing the playlist panel's items.
#include "playlist/PanelItems.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "plugin/core/TextField.h"

namespace {

// A new zero-terminated copy of Text, owned by the item that receives it.
char* NewText(std::string_view Text) {
  char* copy = new char[Text.size() + 1];
  std::memcpy(copy, Text.data(), Text.size());
  copy[Text.size()] = '\0';
  return copy;
}

// The marks of the playing entry in the number column: a triangle pointing right, and two
// bars while paused.
constexpr std::string_view PlayingMark = "\u25BA";
constexpr std::string_view PausedMark = "\u2016";

// The time column of an entry the sound system could not open.
constexpr std::string_view UnplayableTimeText = "--:--";

}  // namespace

std::string PanelNumberText(std::uint32_t Number, TEntryMark Mark) {
  char text[16];
  std::snprintf(text, sizeof text, "%3s", std::to_string(Number).c_str());
  switch (Mark) {
    case TEntryMark::emPlaying: return text + std::string(PlayingMark);
    case TEntryMark::emPaused: return text + std::string(PausedMark);
    case TEntryMark::emNone:
    default: return text;
  }
}

std::string PanelTimeText(std::uint32_t TimeMs) {
  char text[24];
  std::snprintf(text, sizeof text, "%2s:%02u", std::to_string(TimeMs / 60000).c_str(),
                (TimeMs / 1000) % 60);
  return text;
}

void FillPanelItem(TPluginPanelItem& Item, const TPlaylistEntry& Entry, std::uint32_t Number,
                   TEntryMark Mark) {
  Item.FindData.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  CopyTextField(Item.FindData.cFileName, sizeof Item.FindData.cFileName, Entry.FileName);
  Item.Flags = PPIF_PROCESSDESCR;
  Item.NumberOfLinks = Number;
  if (!Entry.Desc.empty()) Item.Description = NewText(Entry.Desc);
  Item.CustomColumnData = new char*[2]();
  Item.CustomColumnNumber = 2;
  Item.CustomColumnData[0] = NewText(PanelNumberText(Number, Mark));
  Item.CustomColumnData[1] =
      NewText(Entry.Unplayable ? UnplayableTimeText : PanelTimeText(Entry.Time));
}

void ReleasePanelItem(TPluginPanelItem& Item) noexcept {
  delete[] Item.Description;
  Item.Description = nullptr;
  if (Item.CustomColumnData != nullptr) {
    for (int32_t column = 0; column < Item.CustomColumnNumber; ++column) {
      delete[] Item.CustomColumnData[column];
    }
    delete[] Item.CustomColumnData;
  }
  Item.CustomColumnData = nullptr;
  Item.CustomColumnNumber = 0;
}
