// Messages.cpp: message texts from the host, the version placeholders and ConAnsiToOem.
#include "plugin/core/Messages.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "ConsoleText.h"
#include "plugin/core/FmodLibrary.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A to Z are folded, so the bytes of non-ASCII UTF-8 text must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Text with every occurrence of Pattern, compared without regard to letter case, replaced.
std::string ReplaceAllNoCase(std::string_view Text, std::string_view Pattern,
                             std::string_view Replacement) {
  std::string result;
  result.reserve(Text.size());
  std::size_t i = 0;
  while (i < Text.size()) {
    // Pattern must not be empty: it would match everywhere and i would never advance. Replaced
    // text goes straight to result and is not searched again.
    if (Text.size() - i >= Pattern.size() && EqualNoCase(Text.substr(i, Pattern.size()), Pattern)) {
      result.append(Replacement);
      i += Pattern.size();
    } else {
      result.push_back(Text[i]);
      ++i;
    }
  }
  return result;
}

// The sound library's version as "major.MM.RR" (minor and release in upper-case hex), or
// "FMODEx error" when the library does not tell it.
std::string SoundLibraryVersion() {
  FMOD_SYSTEM* system = nullptr;
  {
    // The lock covers only the copy of the pointer; the library is called after it is released.
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
  }
  std::uint32_t version = 0;
  // While the stubs are installed the call returns FMOD_ERR_PLUGIN_MISSING, so this branch is
  // taken.
  if (Fmod().FMOD_System_GetVersion(system, &version) != FMOD_OK) return "FMODEx error";
  char text[32];
  // For example, 0x00012A0B gives "1.2A.0B".
  std::snprintf(text, sizeof text, "%u.%02X.%02X", version >> 16, (version >> 8) & 0xFFu,
                version & 0xFFu);
  return text;
}

}  // namespace

// Never returns null, so callers can build a std::string from the result directly. Placeholders
// are left as they are; MsgTrans fills them.
const char* GetMsg(TFarMsg MsgId) noexcept {
  if (StartupInfo.GetMsg == nullptr) return "";
  const char* text = StartupInfo.GetMsg(StartupInfo.ModuleNumber, MsgId);
  return text != nullptr ? text : "";
}

std::string MsgTrans(std::string_view Msg) {
  std::string result = ReplaceAllNoCase(Msg, "$LIROVANTO_VER$", sLirovantoVersion);
  // The version is asked for on every call, even when Msg has no placeholder, so each call takes
  // PlayerLock briefly.
  return ReplaceAllNoCase(result, "$FMODEX_VER$", SoundLibraryVersion());
}

// Null stands for an empty text as well as for a message the host does not have.
std::unique_ptr<char[]> GetMsgNew(TFarMsg MsgId) {
  const std::string text = MsgTrans(GetMsg(MsgId));
  if (text.empty()) return nullptr;
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

std::string PluralForm(std::string_view Forms, std::uint64_t Count) {
  std::vector<std::string_view> forms;
  for (std::size_t start = 0;;) {
    const std::size_t bar = Forms.find('|', start);
    // Without a bar the rest of Forms is taken, so there is at least one form, possibly empty.
    forms.push_back(Forms.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  std::size_t form = 0;
  if (forms.size() == 2) {
    form = Count == 1 ? 0 : 1;
  } else if (forms.size() >= 3) {
    const std::uint64_t ones = Count % 10, tens = Count % 100;
    // With three forms, 1 and 21 take the first, 2 and 24 the second, and 5, 11, 12 and 111 the
    // third.
    form = ones == 1 && tens != 11 ? 0 : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? 1 : 2;
  }
  return std::string(forms[form]);
}

std::string ConAnsiToOem(std::string_view SrcStr) {
  // Starting from all '?' keeps the result as long as SrcStr; only valid characters are copied
  // over, at their own offsets.
  std::string result(SrcStr.size(), '?');
  for (std::size_t i = 0; i < SrcStr.size();) {
    const lirovanto::text::Char c = lirovanto::text::decodeAt(SrcStr, i);
    if (c.valid()) result.replace(i, c.length, SrcStr.substr(i, c.length));
    i += c.length;  // a byte that is not valid UTF-8 stays '?'
  }
  return result;
}
