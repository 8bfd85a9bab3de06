// PanelPlay.h: how the playlist panel starts playback and changes the playback mode without
// knowing the playback engine.
#pragma once

#include <cstdint>

// Makes entry Index (0-based) of Playlist the current one, as the user's choice, and plays it.
using TPanelPlayEntry = void (*)(std::int32_t Index);

// Sets what Enter on the playlist panel calls. The plugin frame hands in the engine's in
// SetStartupInfo, before the panel can open; while none is set, Enter plays nothing. Main
// thread only, like the panel's entry points.
void PanelSetPlayEntry(TPanelPlayEntry PlayEntry) noexcept;

// Moves the playback mode on to the next, as Ctrl+P on the playlist panel asks. Set like the
// play function, by the plugin frame in SetStartupInfo; while none is set, the key does
// nothing.
using TPanelCycleMode = void (*)();
void PanelSetCycleMode(TPanelCycleMode CycleMode) noexcept;
