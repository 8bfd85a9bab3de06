// LifecycleTest.cpp: the plugin's lifecycle entry points inside the fake host.
#include <climits>
#include <cstring>

#include "PluginFixture.h"
#include "plugin/core/StartupInfo.h"

namespace {

using Calls = std::vector<std::string>;

// PluginFixture's default argument starts the plugin, so SetStartupInfo has already run when a
// test body begins. Its records stay in the trace until ForgetTrace() drops them.
class LifecycleTest : public PluginFixture {};

TEST_F(LifecycleTest, StartUpStartsPlaybackAndFetchesTheLongTitle) {
  // The order shows nesting: PlayerInit is entered and left before SetStartupInfo returns.
  EXPECT_EQ(TraceCallsOf({"SetStartupInfo", "PlayerInit"}),
            (Calls{"+SetStartupInfo", "+PlayerInit", "-PlayerInit", "-SetStartupInfo"}));
  EXPECT_STREQ(LongTitleText(), "Lirovanto 0.46");
  for (const FakeHost::TGetMsgCall& call : Host.GetMsgCalls()) {
    EXPECT_EQ(call.PluginNumber, FakeHost::ModuleNumber);
  }
  ForgetTrace();
  // The fixture's destructor calls ExitFAR again, since it still counts the plugin as started.
  // ExitFAR must therefore bear a second call.
  ExitFAR();
  EXPECT_EQ(TraceCallsOf({"ExitFAR", "PlayerDone"}),
            (Calls{"+ExitFAR", "+PlayerDone", "-PlayerDone", "-ExitFAR"}));
  // EXPECT_STREQ tells null from "", so after the exit the title must be an empty string and not a
  // null pointer.
  EXPECT_STREQ(LongTitleText(), "");
}

TEST_F(LifecycleTest, OpenPluginReloadsThePlaylistThenRoutes) {
  struct Case {
    int32_t OpenFrom;
    HANDLE32 Expected;
    bool ShowsMenu;  // the menu is answered with Esc
  };
  // Only the plugins menu, the editor and the viewer bring up the menu, and Esc there gives
  // 0xFFFFFFFF, the same answer as for a source that opens nothing. The values 7, -1 and INT_MIN
  // stand for unknown sources: they must be turned down, yet the playlist is still reloaded first.
  const std::vector<Case> cases = {
      {OPEN_DISKMENU, PLUGIN_HANDLE, false},
      {OPEN_PLUGINSMENU, 0xFFFFFFFFu, true},
      {OPEN_FINDLIST, 0xFFFFFFFFu, false},
      {OPEN_SHORTCUT, 0xFFFFFFFFu, false},
      {OPEN_COMMANDLINE, PLUGIN_HANDLE, false},
      {OPEN_EDITOR, 0xFFFFFFFFu, true},
      {OPEN_VIEWER, 0xFFFFFFFFu, true},
      {7, 0xFFFFFFFFu, false},
      {-1, 0xFFFFFFFFu, false},
      {INT_MIN, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    ForgetTrace();
    // Without this the menu count below would add up over the cases.
    Host.ClearCalls();
    EXPECT_EQ(OpenPlugin(c.OpenFrom, 0), c.Expected) << "OpenFrom " << c.OpenFrom;
    // LoadPlaylist has to be left before the menu is entered, so the menu works on the reloaded
    // list. Both pairs sit inside OpenPlugin's own.
    Calls expected = {"+OpenPlugin", "+LoadPlaylist", "-LoadPlaylist"};
    if (c.ShowsMenu) expected.insert(expected.end(), {"+DoPluginsMenu", "-DoPluginsMenu"});
    expected.push_back("-OpenPlugin");
    EXPECT_EQ(TraceCallsOf({"OpenPlugin", "LoadPlaylist", "DoPluginsMenu"}), expected)
        << "OpenFrom " << c.OpenFrom;
    EXPECT_EQ(Host.MenuCalls().size(), c.ShowsMenu ? 1u : 0u) << "OpenFrom " << c.OpenFrom;
  }
}

TEST_F(LifecycleTest, OpenPluginTracesItsArgumentsAndResult) {
  ForgetTrace();
  const char* command = "lirovanto:anything at all";
  EXPECT_EQ(OpenPlugin(OPEN_COMMANDLINE, reinterpret_cast<intptr_t>(command)), PLUGIN_HANDLE);
  OpenPlugin(OPEN_FINDLIST, -7);
  const std::string trace = readFile(Env.TraceFile());
  // The item is traced as a signed decimal number, for a command line the pointer's value and not
  // its text. The line end belongs to the search, so that -7 further down could not match -70.
  EXPECT_NE(trace.find("  OpenFrom: 4, Item: " +
                       std::to_string(reinterpret_cast<intptr_t>(command)) + "\r\n"),
            std::string::npos);
  EXPECT_NE(trace.find("  Result: $BA51C810\r\n"), std::string::npos);
  EXPECT_NE(trace.find("  OpenFrom: 2, Item: -7\r\n"), std::string::npos);
  EXPECT_NE(trace.find("  Result: $FFFFFFFF\r\n"), std::string::npos);
}

TEST_F(LifecycleTest, PluginsMenuChoosingThePlaylistOpensThePanel) {
  // Menu answers count from 0, so 1 is the second entry. The call then returns the panel's handle
  // in place of the 0xFFFFFFFF that Esc gives.
  Host.PushMenuChoice(1);
  EXPECT_EQ(OpenPlugin(OPEN_PLUGINSMENU, 0), PLUGIN_HANDLE);
}

TEST_F(LifecycleTest, GetOpenPluginInfoDescribesThePanel) {
  TOpenPluginInfo info{};
  GetOpenPluginInfo(PLUGIN_HANDLE, &info);
  EXPECT_EQ(info.StructSize, static_cast<int32_t>(sizeof(TOpenPluginInfo)));
  EXPECT_EQ(info.Flags, OPIF_SHOWPRESERVECASE | OPIF_NOSIZEORTIME);
  EXPECT_EQ(info.HostFile, nullptr);
  EXPECT_EQ(info.CurDir, nullptr);
  EXPECT_STREQ(info.Format, "player");
  EXPECT_STREQ(info.PanelTitle, "Lirovanto playlist");
  EXPECT_EQ(info.InfoLinesNumber, 0);
  EXPECT_EQ(info.DescrFilesNumber, 0);
  // The panel mode is the character '0' and not the number 0, unlike StartSortOrder below.
  EXPECT_EQ(info.StartPanelMode, '0');
  EXPECT_EQ(info.StartSortMode, SM_DEFAULT);
  EXPECT_EQ(info.StartSortOrder, 0);
  EXPECT_EQ(info.ShortcutData, nullptr);

  ASSERT_EQ(info.PanelModesNumber, 1);
  const TPanelMode& mode = info.PanelModesArray[0];
  // Types, widths and titles are matched by position: C0 is 4 wide under " /No", Z has width 0
  // under "Title", C1 is 5 wide under "Time". A column added to one list needs its entry in the
  // other two.
  EXPECT_STREQ(mode.ColumnTypes, "C0,Z,C1");
  EXPECT_STREQ(mode.ColumnWidths, "4,0,5");
  EXPECT_STREQ(mode.ColumnTitles[0], " /No");
  EXPECT_STREQ(mode.ColumnTitles[1], "Title");
  EXPECT_STREQ(mode.ColumnTitles[2], "Time");
  EXPECT_EQ(mode.FullScreen, 0);
  EXPECT_EQ(mode.StatusColumnTypes, nullptr);

  // Ctrl+F7 to Ctrl+F9 show no label, Ctrl+F10 the plugin's, every other key the host's.
  ASSERT_NE(info.KeyBar, nullptr);
  const TKeyBarTitles& bar = *info.KeyBar;
  for (int key = 0; key < KEYBAR_KEYS; ++key) {
    EXPECT_EQ(bar.Titles[key], nullptr);
    EXPECT_EQ(bar.AltTitles[key], nullptr);
    EXPECT_EQ(bar.ShiftTitles[key], nullptr);
    EXPECT_EQ(bar.CtrlShiftTitles[key], nullptr);
    EXPECT_EQ(bar.AltShiftTitles[key], nullptr);
    EXPECT_EQ(bar.CtrlAltTitles[key], nullptr);
    // The index is the key number less one, so 6 to 9 are F7 to F10.
    if (key < 6 || key > 9) {
      EXPECT_EQ(bar.CtrlTitles[key], nullptr) << "Ctrl+F" << key + 1;
    }
  }
  // An empty string blanks the label, while a null pointer leaves the host's own, so the two must
  // not be swapped.
  EXPECT_STREQ(bar.CtrlTitles[6], "");
  EXPECT_STREQ(bar.CtrlTitles[7], "");
  EXPECT_STREQ(bar.CtrlTitles[8], "");
  EXPECT_STREQ(bar.CtrlTitles[9], "Title");

  // Handed-out tables are built once: a second call gives the same pointers.
  TOpenPluginInfo again{};
  GetOpenPluginInfo(PLUGIN_HANDLE, &again);
  EXPECT_EQ(again.PanelModesArray, info.PanelModesArray);
  EXPECT_EQ(again.KeyBar, info.KeyBar);
}

TEST_F(LifecycleTest, ForeignHandlesLeaveTheRecordUntouched) {
  // The last two values differ from the plugin's handle 0xBA51C810 in the lowest digit and in the
  // highest one, so a comparison of only part of the handle would be caught.
  for (const HANDLE32 handle : {0u, 1u, 0xFFFFFFFFu, 0xBA51C811u, 0x0A51C810u}) {
    TOpenPluginInfo info;
    // The 0xA5 fill makes a stray write visible even if it stores zeros. The bytes are copied with
    // memcpy because assignment need not carry padding over, and memcmp compares padding too.
    std::memset(&info, 0xA5, sizeof info);
    TOpenPluginInfo before;
    std::memcpy(&before, &info, sizeof info);
    ForgetTrace();
    GetOpenPluginInfo(handle, &info);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << std::hex << handle;
    EXPECT_EQ(TraceCallsOf({"GetOpenPluginInfo"}),
              (Calls{"+GetOpenPluginInfo", "-GetOpenPluginInfo"}));
  }
}

TEST_F(LifecycleTest, GetPluginInfoHandsOutMenusAndPrefixes) {
  TPluginInfo first{};
  GetPluginInfo(&first);
  // The texts are copied now, so the comparison below does not depend on whether the second call
  // keeps the same buffers.
  const std::string disk = first.DiskMenuStrings[0];
  const std::string plugin = first.PluginMenuStrings[0];

  TPluginInfo second{};
  GetPluginInfo(&second);
  EXPECT_EQ(second.StructSize, static_cast<int32_t>(sizeof(TPluginInfo)));
  // The number pins the bits the host receives, 1 + 4 + 8 + 16 = 29; the next line pins which
  // flags they are.
  EXPECT_EQ(second.Flags, 29u);
  EXPECT_EQ(second.Flags, PF_PRELOAD | PF_EDITOR | PF_VIEWER | PF_FULLCMDLINE);
  ASSERT_EQ(second.DiskMenuStringsNumber, 1);
  ASSERT_EQ(second.PluginMenuStringsNumber, 1);
  EXPECT_EQ(second.DiskMenuStrings[0], disk);
  EXPECT_EQ(second.PluginMenuStrings[0], plugin);
  EXPECT_EQ(disk, "Lirovanto");
  EXPECT_EQ(plugin, "Lirovanto 0.46");
  // The colon separates two command prefixes, "player" and "lirovanto".
  EXPECT_STREQ(second.CommandPrefix, "player:lirovanto");
  EXPECT_EQ(second.DiskMenuNumbers, nullptr);
  EXPECT_EQ(second.PluginConfigStrings, nullptr);
  EXPECT_EQ(second.PluginConfigStringsNumber, 0);
}

TEST_F(LifecycleTest, ClosePluginStoresThePlaylistOnlyForItsOwnPanel) {
  ForgetTrace();
  // 0xFFFFFFFF is what OpenPlugin returns when no panel opens. Closing such a handle is traced but
  // must not write the playlist.
  ClosePlugin(0xFFFFFFFFu);
  ClosePlugin(0x12345678u);
  EXPECT_EQ(TraceCallsOf({"ClosePlugin", "SavePlaylist"}),
            (Calls{"+ClosePlugin", "-ClosePlugin", "+ClosePlugin", "-ClosePlugin"}));
  ForgetTrace();
  ClosePlugin(PLUGIN_HANDLE);
  EXPECT_EQ(TraceCallsOf({"ClosePlugin", "SavePlaylist"}),
            (Calls{"+ClosePlugin", "+SavePlaylist", "-SavePlaylist", "-ClosePlugin"}));
  EXPECT_NE(readFile(Env.TraceFile()).find("  hPlugin: $BA51C810\r\n"), std::string::npos);
}

TEST_F(LifecycleTest, NullRecordsAreIgnored) {
  GetPluginInfo(nullptr);
  // The handle is the plugin's own, so the handle check lets the call through and only a check of
  // the pointer can stop it.
  GetOpenPluginInfo(PLUGIN_HANDLE, nullptr);
  // Reaching this line is the result: a write through null would have crashed the test.
  SUCCEED();
}

}  // namespace
