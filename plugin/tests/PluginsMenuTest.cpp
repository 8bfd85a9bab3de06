// PluginsMenuTest.cpp: the plugin's own menu.
#include "PluginFixture.h"
#include "playlist/PlaylistMessages.h"
#include "plugin/PluginsMenu.h"

namespace {

// Drives DoPluginsMenu against the fake host, which records the menus, dialogs and message boxes
// it is asked to show. The tests set up texts or a menu choice, make the call, then compare the
// recorded calls and the returned handle with what is expected.
class PluginsMenuTest : public PluginFixture {};

TEST_F(PluginsMenuTest, ShowsItsItemsWithTheHostsPlacement) {
  auto texts = PluginFixtureMessages();
  // Cutting or padding the list to exactly MsgSaveAsMenu entries makes the text pushed next land
  // at index MsgSaveAsMenu.
  texts.resize(MsgSaveAsMenu);
  texts.push_back("&Save as");
  Host.SetMessages(texts);
  ForgetTrace();
  DoPluginsMenu(OPEN_PLUGINSMENU);
  const auto menus = Host.MenuCalls();
  ASSERT_EQ(menus.size(), 1u);
  const FakeHost::TMenuCall& menu = menus[0];
  EXPECT_EQ(menu.PluginNumber, FakeHost::ModuleNumber);
  EXPECT_EQ(menu.X, -1);
  EXPECT_EQ(menu.Y, -1);
  EXPECT_EQ(menu.MaxHeight, 0);
  EXPECT_EQ(menu.Flags, FMENU_AUTOHIGHLIGHT | FMENU_USEEXT);
  EXPECT_EQ(menu.Title, "Lirovanto");
  EXPECT_EQ(menu.Bottom, "");
  EXPECT_EQ(menu.HelpTopic, "MainSelection");
  EXPECT_FALSE(menu.HasBreakKeys);
  ASSERT_EQ(menu.Items.size(), 5u);
  // The separator is an item of its own, so it takes index 2 and the configuration and save items
  // are choices 3 and 4.
  const std::vector<std::pair<uint32_t, std::string>> expected = {{MIF_SELECTED, "&Player window"},
                                                                  {0, "P&laylist"},
                                                                  {MIF_SEPARATOR, ""},
                                                                  {0, "&Configuration"},
                                                                  {0, "&Save as"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(menu.Items[i].Flags, expected[i].first) << i;
    EXPECT_EQ(menu.Items[i].Text, expected[i].second) << i;
    EXPECT_EQ(menu.Items[i].AccelKey, 0u);
    EXPECT_EQ(menu.Items[i].UserData, 0u);
  }
  // The column padding and the CR LF are part of the searched text, so a change to the trace
  // layout fails here too.
  EXPECT_NE(readFile(Env.TraceFile()).find("DoPluginsMenu          128\r\n  OpenFrom: 1\r\n"),
            std::string::npos);
}

TEST_F(PluginsMenuTest, FromTheEditorAndViewerThePlaylistIsDisabled) {
  for (const int32_t from : {OPEN_PLUGINSMENU, OPEN_EDITOR, OPEN_VIEWER}) {
    // Without this the menus of earlier passes would add up and the size check below would fail
    // from the second pass on.
    Host.ClearCalls();
    DoPluginsMenu(from);
    const auto menus = Host.MenuCalls();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].Items[0].Flags, MIF_SELECTED) << from;
    EXPECT_EQ(menus[0].Items[1].Flags, from == OPEN_PLUGINSMENU ? 0u : MIF_DISABLE) << from;
  }
}

// Besides the real items, the cases cover negative results, the separator (2) and an index past
// the end (99); just choice 1 yields the plugin's handle.
TEST_F(PluginsMenuTest, TheChoiceDecidesWhatOpens) {
  struct Case {
    int32_t Choice;
    HANDLE32 Expected;
  };
  // 0 opens the player window, which closes without asking for the playlist here.
  const std::vector<Case> cases = {{-1, 0xFFFFFFFFu},  {-2, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu},
                                   {1, PLUGIN_HANDLE}, {2, 0xFFFFFFFFu},  {3, 0xFFFFFFFFu},
                                   {4, 0xFFFFFFFFu},   {99, 0xFFFFFFFFu}};
  // Counted beforehand, so that just messages shown while handling the choices can fail the
  // comparison after the loop.
  const std::size_t messages = Host.MessageCalls().size();
  for (const Case& c : cases) {
    Host.PushMenuChoice(c.Choice);
    EXPECT_EQ(DoPluginsMenu(OPEN_PLUGINSMENU), c.Expected) << "choice " << c.Choice;
  }
  EXPECT_EQ(Host.MessageCalls().size(), messages);
  // 0 opened the player window, 3 the configuration dialog, 4 the save dialog.
  std::vector<std::string> dialogs;
  for (const FakeHost::TDialogCall& call : Host.DialogCalls()) dialogs.push_back(call.HelpTopic);
  // Eight choices leave three dialogs, in this order, which also proves that -1, -2, 1, 2 and 99
  // opened none.
  EXPECT_EQ(dialogs, (std::vector<std::string>{"PlayerWindow", "Configuration", "SavePlaylistAs"}));
}

TEST_F(PluginsMenuTest, LongTextsAreCutToTheItemField) {
  auto texts = PluginFixtureMessages();
  texts[3] = std::string(200, 'x');
  texts[4] = "";
  for (int i = 0; i < 100; ++i) texts[4] += "я";  // two bytes each
  Host.SetMessages(texts);
  DoPluginsMenu(OPEN_PLUGINSMENU);
  const auto menu = Host.MenuCalls().at(0);
  EXPECT_EQ(std::string(menu.Items[0].Text), std::string(127, 'x'));
  // The 100 letters take 200 bytes. A cut at 127 would split the 64th letter, so 63 whole letters
  // remain: 126 bytes.
  EXPECT_EQ(std::string(menu.Items[1].Text).size(), 126u);  // no half character
}

}  // namespace
