// FakeHostTest.cpp: the fake host answers from its script and records calls from any thread.
#include <gtest/gtest.h>

#include <thread>

#include "FakeHost.h"
#include "FarColor.h"

namespace {

TEST(FakeHostTest, AnswersFromItsScript) {
  FakeHost host;
  const TPluginStartupInfo& info = host.Info();

  // Only COL_DIALOGTEXT is scripted, so COL_PANELTEXT must still give the default 0x07: a colour
  // set for one index does not leak into another.
  host.SetColor(COL_DIALOGTEXT, 0x70);
  EXPECT_EQ(info.AdvControl(3, ACTL_GETCOLOR, COL_DIALOGTEXT), 0x70);
  EXPECT_EQ(info.AdvControl(3, ACTL_GETCOLOR, COL_PANELTEXT), 0x07);

  host.SetWindowType(WTYPE_EDITOR);
  TWindowInfo window{};
  window.Pos = -1;
  info.AdvControl(3, ACTL_GETWINDOWINFO, reinterpret_cast<intptr_t>(&window));
  EXPECT_EQ(window.WndType, WTYPE_EDITOR);

  host.SetConsoleSize(132, 43);
  COORD size{};
  EXPECT_EQ(info.AdvControl(3, ACTL_GETCONSOLESIZE, reinterpret_cast<intptr_t>(&size)), 1);
  EXPECT_EQ(size.X, 132);
  EXPECT_EQ(size.Y, 43);

  TPanelInfo panel{};
  panel.CurrentItem = 4;
  panel.ItemsNumber = 9;
  host.SetPanelInfo(INVALID_HANDLE_VALUE32, panel);
  TPanelInfo answer{};
  info.Control(INVALID_HANDLE_VALUE32, FCTL_GETPANELSHORTINFO, &answer);
  EXPECT_EQ(answer.CurrentItem, 4);
  // The record is reused and still holds 4 from the call before, so reading 0 shows that the host
  // overwrites it when a handle has no info.
  info.Control(PLUGIN_HANDLE, FCTL_GETPANELINFO, &answer);
  EXPECT_EQ(answer.CurrentItem, 0);  // no info for this handle

  host.PushMessageResult(2);
  const char* lines[] = {"Title", "Body"};
  EXPECT_EQ(info.Message(3, FMSG_WARNING, "Topic", lines, 2, 1), 2);
  // With FMSG_ALLINONE the argument is one text and not an array, hence the cast. The single
  // pushed result went to the call above, so this one gets 0.
  EXPECT_EQ(info.Message(3, FMSG_ALLINONE | FMSG_MB_OK, nullptr,
                         reinterpret_cast<const char* const*>("One\nTwo\n"), 0, 0),
            0);
  const auto messages = host.MessageCalls();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Lines, (std::vector<std::string>{"Title", "Body"}));
  // The text ends in '\n', so the split yields an empty third line.
  EXPECT_EQ(messages[1].Lines, (std::vector<std::string>{"One", "Two", ""}));

  TPanelRedrawInfo where{5, 2};
  info.Control(PLUGIN_HANDLE, FCTL_REDRAWPANEL, &where);
  ASSERT_TRUE(host.ControlCalls().back().Redraw.has_value());
  // ControlCalls() returns a copy that lives only to the end of this expression, so keep no
  // reference into it.
  EXPECT_EQ(host.ControlCalls().back().Redraw->CurrentItem, 5);

  // The record keeps a null topic apart from an empty one, which is why Topic is an optional.
  info.ShowHelp("/x/Lirovanto.so", nullptr, FHELP_SELFHELP);
  EXPECT_FALSE(host.ShowHelpCalls().at(0).Topic.has_value());
}

TEST(FakeHostTest, DialogRunnerDrivesThePluginsProcedure) {
  FakeHost host;
  // Static, because a lambda that converts to a plain function pointer cannot capture. It outlives
  // a run of the test, so it is cleared first.
  static std::vector<int32_t> seen;
  seen.clear();
  const FARWINDOWPROC proc = [](HANDLE32, int32_t Msg, int32_t, intptr_t) -> intptr_t {
    seen.push_back(Msg);
    return 0;
  };
  host.SetDialogRunner([](HANDLE32 hDlg, FARWINDOWPROC Proc, TFarDialogItem*, int32_t Count) {
    Proc(hDlg, DN_INITDIALOG, 0, 0);
    Proc(hDlg, DM_REFRESH, 0, 0);
    // The runner's return value becomes the DialogEx answer: 3 items give index 2.
    return Count - 1;
  });
  TFarDialogItem items[3] = {};
  EXPECT_EQ(host.Info().DialogEx(3, -1, -1, 40, 10, "Help", items, 3, 0, 0, proc, 0), 2);
  EXPECT_EQ(seen, (std::vector<int32_t>{DN_INITDIALOG, DM_REFRESH}));
  EXPECT_EQ(host.DialogCalls().at(0).Items.size(), 3u);
}

TEST(FakeHostTest, RecordsCallsFromManyThreads) {
  FakeHost host;
  constexpr int Threads = 4;
  constexpr int Calls = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&host, t] {
      for (int i = 0; i < Calls; ++i) {
        host.Info().Text(t, i, 0x07, "x");
        host.Info().AdvControl(3, ACTL_GETCOLOR, COL_PANELTEXT);
        host.Info().SendDlgMessage(1, DM_REFRESH, 0, 0);
      }
    });
  }
  // Join before counting: the totals are complete only then, and destroying a joinable thread
  // would end the process. With 4 threads of 200 rounds, each list holds 800 calls and the log
  // 2400.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(host.TextCalls().size(), static_cast<std::size_t>(Threads * Calls));
  EXPECT_EQ(host.SendDlgMessageCalls().size(), static_cast<std::size_t>(Threads * Calls));
  EXPECT_EQ(host.Log().size(), static_cast<std::size_t>(3 * Threads * Calls));
}

}  // namespace
