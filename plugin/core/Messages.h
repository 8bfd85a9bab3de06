// Messages.h: the plugin's message numbers, their texts from the host's language file, the
// version placeholders and the conversion of text read from audio files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum TFarMsg : std::int32_t {
  MsgLongTitle = 0,
  MsgShortTitle,
  MsgPanelTitle,
  MsgShowPlayer,
  MsgShowPlaylist,
  MsgConfiguration,
  MsgAboutChar,
  MsgHelpChar,
  MsgOpenPlaylist,
  MsgPlay,
  MsgPause,
  MsgStop,
  MsgRewnd,
  MsgFForw,
  MsgPrev,
  MsgNext,
  MsgKeyBarTitle,
  MsgAbout,
  MsgAboutText,
  MsgErrCantMove,
  MsgErrEmptyPlaylist,
};

// The host's text of a message: host-owned, valid until unload, never null ("" when the host
// has none or is not known yet).
const char* GetMsg(TFarMsg MsgId) noexcept;

// Msg with every "$LIROVANTO_VER$" and "$FMODEX_VER$" (in any letter case) filled in.
std::string MsgTrans(std::string_view Msg);

// An owned copy of MsgTrans(GetMsg(MsgId)); null when the text is empty.
std::unique_ptr<char[]> GetMsgNew(TFarMsg MsgId);

// The form of Forms ("one|many", or "one|few|many" as Russian counts) that goes with Count:
// two forms choose as English does (1 file, 2 files), three as Russian does (1 файл, 2 файла,
// 5 файлов, 21 файл); a text without '|' is its only form.
std::string PluralForm(std::string_view Forms, std::uint64_t Count);

// Text of an audio file's tag made fit for the console: same length, every byte that is not
// part of valid UTF-8 replaced by '?'.
std::string ConAnsiToOem(std::string_view SrcStr);
