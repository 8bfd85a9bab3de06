// TmuxTest.cpp: the demo dialog in a real terminal (tmux, 100 x 30): drawing, keys, keypad,
// a mouse click, the About box, captured standard output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#ifndef LV_DEMO_PROGRAM
#error "LV_DEMO_PROGRAM must name the demo program"
#endif

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    socket_ = "lv-ui-test-" + std::to_string(::getpid());
    result_ = ::testing::TempDir() + "/" + socket_ + ".result";
    std::remove(result_.c_str());
  }
  void TearDown() override { run(tmux("kill-server") + " 2>/dev/null"); }

  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  std::string screen() const { return run(tmux("capture-pane -p -t lv")); }
  // Waits for `done` to hold, checked every 50 ms, for up to a minute: a busy machine may be
  // slow to draw, and the wait ends as soon as it holds.
  static bool waitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  bool waitFor(const std::string& text) const {
    return waitUntil([&] { return screen().find(text) != std::string::npos; });
  }
  bool waitGone(const std::string& text) const {
    return waitUntil([&] { return screen().find(text) == std::string::npos; });
  }
  // Waits for the program to end: its tmux session closes with it.
  bool waitEnded() const {
    return waitUntil([&] { return std::system((tmux("has-session") + " 2>/dev/null").c_str()) != 0; });
  }
  void keys(const std::string& k) const { run(tmux("send-keys -t lv " + k)); }

  std::string socket_, result_;
};

TEST_F(Tmux, DemoDialogInARealTerminal) {
  std::string cmd = std::string("TERM=xterm-256color ") + LV_DEMO_PROGRAM + " " + result_;
  run(tmux("new-session -d -s lv -x 100 -y 30 '" + cmd + "'"));
  ASSERT_TRUE(waitFor("Dialog engine demo")) << screen();
  ASSERT_TRUE(waitFor("clock 00:0")) << screen();  // drawn by the refresh thread
  EXPECT_TRUE(waitFor("•")) << screen();          // control byte 7 shown as its glyph
  EXPECT_TRUE(waitFor("volume 50")) << screen();
  EXPECT_TRUE(waitFor("[ Close ]"));
  keys("+");
  EXPECT_TRUE(waitFor("volume 51")) << screen();
  keys("KP+ KP+ KP-");
  EXPECT_TRUE(waitFor("volume 52")) << screen();
  keys("-");
  EXPECT_TRUE(waitFor("volume 51")) << screen();
  // A click on the About button (SGR mouse report, 1-based) opens the box.
  std::string s = screen();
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
  keys("-H 1b 5b 3c 30 3b " + [&] {
    std::string hex;
    for (char c : std::to_string(col + 3) + ";" + std::to_string(row + 1) + "M") {
      char h[4];
      std::snprintf(h, sizeof h, "%02x ", static_cast<unsigned char>(c));
      hex += h;
    }
    return hex;
  }());
  ASSERT_TRUE(waitFor("The dialog engine demo")) << screen();
  keys("Enter");
  EXPECT_TRUE(waitGone("The dialog engine demo")) << screen();
  ASSERT_TRUE(waitFor("volume 51")) << screen();
  // A box from another thread over the dialog, while the refresh thread goes on drawing.
  keys("b");
  ASSERT_TRUE(waitFor("A box from another thread")) << screen();
  keys("+");  // the box is on top: the dialog does not see the key
  keys("Enter");
  EXPECT_TRUE(waitGone("A box from another thread")) << screen();
  ASSERT_TRUE(waitFor("volume 51")) << screen();
  keys("Escape");
  ASSERT_TRUE(waitEnded()) << screen();  // the result file is complete once the program ends
  std::ifstream f(result_);
  std::ostringstream ss;
  ss << f.rdbuf();
  const std::string result = ss.str();
  EXPECT_NE(result.find("result -1"), std::string::npos) << result;
  EXPECT_NE(result.find("volume 51"), std::string::npos) << result;
  EXPECT_NE(result.find("Hint: the demo started"), std::string::npos) << result;
  EXPECT_NE(result.find("Hint: the About button was pressed"), std::string::npos) << result;
  EXPECT_NE(result.find("Hint: the background box was answered with 0"), std::string::npos) << result;
}

}  // namespace
