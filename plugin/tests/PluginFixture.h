// PluginFixture.h: a GoogleTest fixture that runs the plugin inside the fake host.
//
// Each test gets its own registry file and state folder, the trace switched on for every
// severity into a file of its own with a fixed clock, and a plugin started with
// SetStartupInfo; ExitFAR runs at the end. TraceCalls() reads the trace back as
// "+Name" (enter) and "-Name" (leave) in order.
//
// The plugin's state is process-wide: one fixture at a time.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "Plugin.h"
#include "TestEnvironment.h"
#include "trace/Trace.h"

inline std::tm PluginFixtureClock() {
  std::tm time{};
  time.tm_year = 2008 - 1900;
  time.tm_mon = 11;
  time.tm_mday = 14;
  time.tm_hour = 16;
  time.tm_min = 31;
  time.tm_sec = 5;
  return time;
}

// Texts of messages 0 to 20 as a language file would give them.
inline std::vector<std::string> PluginFixtureMessages() {
  std::vector<std::string> texts = {"Lirovanto $LIROVANTO_VER$",
                                    "Lirovanto",
                                    "Lirovanto playlist",
                                    "&Player window",
                                    "P&laylist",
                                    "&Configuration",
                                    "i",
                                    "?",
                                    "P&laylist",
                                    " &Play  ",
                                    " P&ause ",
                                    " &Stop ",
                                    " << ",
                                    " >> ",
                                    " |< ",
                                    " >| ",
                                    "Title",
                                    "About Lirovanto",
                                    "Lirovanto $LIROVANTO_VER$, sound $FMODEX_VER$",
                                    "Cannot move",
                                    "The playlist is empty"};
  return texts;
}

class PluginFixture : public ::testing::Test {
 protected:
  // Start: run SetStartupInfo now (and ExitFAR at the end).
  explicit PluginFixture(bool Start = true) : Started_(Start) {
    TraceReset();
    TraceSetClock(&PluginFixtureClock);
    Env.EnableTrace(0);
    Host.SetMessages(PluginFixtureMessages());
    if (Started_) SetStartupInfo(&Host.Info());
  }
  // For fixtures that prepare more before the plugin starts: ExitFAR then runs at the end.
  void Start() {
    SetStartupInfo(&Host.Info());
    Started_ = true;
  }
  ~PluginFixture() override {
    if (Started_) ExitFAR();
    TraceReset();
  }

  // Trace records of functions: "+Name" on entry, "-Name" on leave, in order.
  std::vector<std::string> TraceCalls() const {
    std::vector<std::string> calls;
    std::istringstream trace(readFile(Env.TraceFile()));
    for (std::string line; std::getline(trace, line);) {
      for (const auto& [label, sign] :
           {std::pair{"Function  <-   ", "+"}, std::pair{"Function  ->   ", "-"}}) {
        const std::size_t at = line.find(label);
        if (at == std::string::npos) continue;
        const std::size_t start = at + std::string(label).size();
        calls.push_back(sign + line.substr(start, line.find(' ', start) - start));
      }
    }
    return calls;
  }

  // TraceCalls() of the named functions only: other records (another thread's, say) are left
  // out.
  std::vector<std::string> TraceCallsOf(const std::vector<std::string>& Names) const {
    std::vector<std::string> calls;
    for (const std::string& call : TraceCalls()) {
      for (const std::string& name : Names) {
        if (call.substr(1) == name) calls.push_back(call);
      }
    }
    return calls;
  }

  // Empties the trace file, so that TraceCalls() shows only what follows.
  void ForgetTrace() const { std::ofstream(Env.TraceFile(), std::ios::trunc); }

  TestEnvironment Env;
  FakeHost Host;

 private:
  bool Started_;
};
