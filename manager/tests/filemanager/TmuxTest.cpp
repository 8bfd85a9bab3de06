// TmuxTest.cpp: the real lirovanto binary in a tmux session: what a user sees and types.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/lirovanto-tmux-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    socket_ = "lirovanto-test-" + std::to_string(::getpid());
    std::ofstream(dir_ + "/hello.txt") << "hello\n";
  }
  void TearDown() override {
    if (dir_.empty()) return;
    run(tmux("kill-server") + " 2>/dev/null");
    run("rm -rf '" + dir_ + "'");
  }
  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  std::string screen() const { return run(tmux("capture-pane -p") + " 2>/dev/null"); }
  bool waitScreen(const std::string& needle) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool waitGone() const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      if (std::system((tmux("has-session") + " 2>/dev/null").c_str()) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void keys(const std::string& k) const { run(tmux("send-keys " + k)); }

  std::string dir_;
  std::string socket_;
};

TEST_F(Tmux, HelpAndVersion) {
  EXPECT_NE(run(std::string(LIROVANTO_BINARY) + " --help").find("--plugins DIR"), std::string::npos);
  EXPECT_NE(run(std::string(LIROVANTO_BINARY) + " --version").find("lirovanto "), std::string::npos);
  EXPECT_NE(std::system((std::string(LIROVANTO_BINARY) + " --bogus 2>/dev/null").c_str()), 0);
}

TEST_F(Tmux, BrowseOpenAPluginPanelAndQuit) {
  std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 TERM=xterm-256color ";
  std::string cmd = env + LIROVANTO_BINARY + " --plugins " + TEST_PLUGINS_DIR + " " + dir_;
  ASSERT_EQ(std::system((tmux("new-session -d -x 100 -y 30 '" + cmd + "'")).c_str()), 0);
  ASSERT_TRUE(waitScreen("hello.txt")) << screen();
  EXPECT_TRUE(waitScreen("10Quit")) << screen();

  keys("M-F1");
  ASSERT_TRUE(waitScreen("Test disk")) << screen();
  keys("End Enter");
  ASSERT_TRUE(waitScreen("Test panel")) << screen();
  EXPECT_TRUE(waitScreen("Beta again")) << screen();

  keys("C-Up");  // shorter panels: the row above the command line is free
  keys("F10");
  ASSERT_TRUE(waitGone()) << screen();
  std::ifstream settings(dir_ + "/config/lirovanto/manager.conf");
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_NE(text.str().find("panel_shrink = 1"), std::string::npos) << text.str();
}

TEST_F(Tmux, TerminationSignalEndsEvenWithAMenuOpen) {
  std::string env = "env HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ + "/config LANG=C.UTF-8 ";
  std::string cmd = "exec " + env + LIROVANTO_BINARY + " --plugins " + TEST_PLUGINS_DIR + " " + dir_;
  ASSERT_EQ(std::system((tmux("new-session -d -x 80 -y 24 '" + cmd + "'")).c_str()), 0);
  ASSERT_TRUE(waitScreen("hello.txt")) << screen();
  keys("M-F2");
  ASSERT_TRUE(waitScreen("Test disk")) << screen();
  std::string pid = run(tmux("display-message -p '#{pane_pid}'"));
  ASSERT_FALSE(pid.empty());
  run("kill -TERM " + pid);
  EXPECT_TRUE(waitGone()) << screen();
}

}  // namespace
