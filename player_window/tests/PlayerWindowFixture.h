// PlayerWindowFixture.h: the plugin in the fake host with the scripted sound library, a
// playlist, and the player window run by a FakeDialog.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "FakeDialog.h"
#include "FarColor.h"
#include "PlaybackFixture.h"
#include "player_window/PlayerDialog.h"
#include "plugin/core/Messages.h"

inline TFakeSoundScript PlayerWindowSound() {
  TFakeSoundScript script;
  script.Length = 200000;   // 03:20
  script.Position = 75300;  // 01:15.3
  return script;
}

class PlayerWindowTest : public PlaybackFixture {
 protected:
  explicit PlayerWindowTest(bool RunMonitor = false)
      : PlaybackFixture(RunMonitor, PlayerWindowSound()) {
    Host.SetColor(COL_DIALOGTEXT, 0x3F);
  }

  // Button texts that make the window 64 columns wide, so that the two time displays (at
  // columns 6 to 25 and W - 34 to W - 18) do not overlap; its bar is then 41 cells wide.
  void UseWideWindow() {
    auto texts = Messages();
    texts[MsgPlay] = "   &Play    ";
    texts[MsgPause] = "   P&ause   ";
    texts[MsgStop] = "  &Stop  ";
    texts[MsgRewnd] = "   <<   ";
    texts[MsgFForw] = "   >>   ";
    texts[MsgPrev] = "   |<   ";
    texts[MsgNext] = "   >|   ";
    Host.SetMessages(texts);
  }

  // Runs the window with Script in place of the user; returns what DoPlayerDialog returned.
  std::int32_t RunWindow(const FakeDialog::TScript& Script,
                         std::int32_t OpenFrom = OPEN_PLUGINSMENU) {
    FakeDialog dialog(Host, Script);
    return DoPlayerDialog(OpenFrom);
  }

  // The sound calls that change something (no queries).
  static std::vector<std::string> SoundActions() {
    std::vector<std::string> actions;
    for (const std::string& call : FakeSound::Calls()) {
      if (call.rfind("Channel_Get", 0) == 0 || call.rfind("Sound_GetLength", 0) == 0 ||
          call.rfind("Channel_IsPlaying", 0) == 0) {
        continue;
      }
      actions.push_back(call);
    }
    return actions;
  }

  static bool Contains(const std::vector<std::string>& Calls, const std::string& Call) {
    return std::find(Calls.begin(), Calls.end(), Call) != Calls.end();
  }

  // Dialog procedure calls that went on to DefDlgProc with Msg.
  int DefaultsFor(std::int32_t Msg) const {
    int count = 0;
    for (const auto& call : Host.DefDlgProcCalls()) count += call.Msg == Msg ? 1 : 0;
    return count;
  }
};
