// TmuxTest.cpp: the demo dialog in a real terminal (tmux, 100 x 30): drawing, keys, keypad,
// a mouse click, the About box, captured standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "testsupport/ScratchFolder.h"
#include "testsupport/TmuxSession.h"

#ifndef LV_DEMO_PROGRAM
#error "LV_DEMO_PROGRAM must name the demo program"
#endif

namespace {

using lirovanto::testsupport::readFile;
using lirovanto::testsupport::ScratchFolder;
using lirovanto::testsupport::TmuxSession;

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  ScratchFolder folder_{"ui"};
  const std::string result_ = folder_ / "demo.result";
  TmuxSession tmux_;
};

TEST_F(Tmux, DemoDialogInARealTerminal) {
  std::string cmd = std::string("TERM=xterm-256color ") + LV_DEMO_PROGRAM + " " + result_;
  tmux_.start(cmd);
  ASSERT_TRUE(tmux_.waitFor("Dialog engine demo")) << tmux_.screen();
  ASSERT_TRUE(tmux_.waitFor("clock 00:0")) << tmux_.screen();  // drawn by the refresh thread
  EXPECT_TRUE(tmux_.waitFor("•")) << tmux_.screen();           // control byte 7 shown as its glyph
  EXPECT_TRUE(tmux_.waitFor("volume 50")) << tmux_.screen();
  EXPECT_TRUE(tmux_.waitFor("[ Close ]"));
  tmux_.keys("+");
  EXPECT_TRUE(tmux_.waitFor("volume 51")) << tmux_.screen();
  tmux_.keys("KP+ KP+ KP-");
  EXPECT_TRUE(tmux_.waitFor("volume 52")) << tmux_.screen();
  tmux_.keys("-");
  EXPECT_TRUE(tmux_.waitFor("volume 51")) << tmux_.screen();
  // A click on the About button (SGR mouse report, 1-based) opens the box.
  std::string s = tmux_.screen();
  std::istringstream lines(s);
  std::string line;
  int row = 0, col = -1;
  while (std::getline(lines, line)) {
    size_t at = line.find("[ About ]");
    if (at != std::string::npos) {
      // Count display columns before it (the box characters are multi-byte).
      std::string before = line.substr(0, at);
      col = 0;
      for (unsigned char c : before) col += (c & 0xC0) != 0x80;
      break;
    }
    ++row;
  }
  ASSERT_GE(col, 0) << s;
  tmux_.keys("-H 1b 5b 3c 30 3b " + [&] {
    std::string hex;
    for (char c : std::to_string(col + 3) + ";" + std::to_string(row + 1) + "M") {
      char h[4];
      std::snprintf(h, sizeof h, "%02x ", static_cast<unsigned char>(c));
      hex += h;
    }
    return hex;
  }());
  ASSERT_TRUE(tmux_.waitFor("The dialog engine demo")) << tmux_.screen();
  tmux_.keys("Enter");
  EXPECT_TRUE(tmux_.waitGone("The dialog engine demo")) << tmux_.screen();
  ASSERT_TRUE(tmux_.waitFor("volume 51")) << tmux_.screen();
  // A box from another thread over the dialog, while the refresh thread goes on drawing.
  tmux_.keys("b");
  ASSERT_TRUE(tmux_.waitFor("A box from another thread")) << tmux_.screen();
  tmux_.keys("+");  // the box is on top: the dialog does not see the key
  tmux_.keys("Enter");
  EXPECT_TRUE(tmux_.waitGone("A box from another thread")) << tmux_.screen();
  ASSERT_TRUE(tmux_.waitFor("volume 51")) << tmux_.screen();
  tmux_.keys("Escape");
  // The result file is complete once the program ends.
  ASSERT_TRUE(tmux_.waitEnded()) << tmux_.screen();
  const std::string result = readFile(result_);
  EXPECT_NE(result.find("result -1"), std::string::npos) << result;
  EXPECT_NE(result.find("volume 51"), std::string::npos) << result;
  EXPECT_NE(result.find("Hint: the demo started"), std::string::npos) << result;
  EXPECT_NE(result.find("Hint: the About button was pressed"), std::string::npos) << result;
  EXPECT_NE(result.find("Hint: the background box was answered with 0"), std::string::npos)
      << result;
}

}  // namespace
