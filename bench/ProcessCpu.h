// ProcessCpu.h: what a running process costs over a span of real time, from /proc: the CPU
// seconds (user + system) of the whole process, and the CPU and wake-ups (context switches,
// voluntary and not) of each of its threads, for the benchmarks that measure a whole program.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// CPU seconds of the process or thread whose stat file is Path.
inline double CpuSecondsOf(const std::string& Path) {
  std::ifstream file(Path);
  std::string text;
  std::getline(file, text);
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  if (values.size() < 13) return 0;
  return (std::stod(values[11]) + std::stod(values[12])) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

inline double ProcessCpuSeconds(pid_t Pid) {
  return CpuSecondsOf("/proc/" + std::to_string(Pid) + "/stat");
}

struct ThreadCost {
  double Cpu = 0;             // seconds
  std::uint64_t WakeUps = 0;  // context switches
};

// Each thread of Pid ("tid name") with what it has cost so far.
inline std::map<std::string, ThreadCost> ThreadCosts(pid_t Pid) {
  namespace fs = std::filesystem;
  std::map<std::string, ThreadCost> threads;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    std::string name;
    ThreadCost cost;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.find("ctxt_switches:") != std::string::npos) {
        cost.WakeUps += std::stoull(line.substr(line.find(':') + 1));
      }
    }
    cost.Cpu = CpuSecondsOf((task.path() / "stat").string());
    threads[task.path().filename().string() + " " + name] = cost;
  }
  return threads;
}

struct SpanFigures {
  double Cpu = 0;         // seconds over the span, whole process
  double WakeUps = 0;     // per second, all threads
  std::string PerThread;  // the threads that woke up: wake-ups per second and CPU seconds
};

// What Pid costs over the next Seconds of real time.
inline SpanFigures MeasureSpan(pid_t Pid, double Seconds) {
  const auto before = ThreadCosts(Pid);
  const double cpu = ProcessCpuSeconds(Pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
  SpanFigures figures;
  figures.Cpu = ProcessCpuSeconds(Pid) - cpu;
  for (const auto& [thread, cost] : ThreadCosts(Pid)) {
    const auto old = before.find(thread);
    const ThreadCost start = old == before.end() ? ThreadCost{} : old->second;
    const double rate = static_cast<double>(cost.WakeUps - start.WakeUps) / Seconds;
    figures.WakeUps += rate;
    if (rate > 0) {
      char text[160];
      std::snprintf(text, sizeof text, " [%s %.1f/s %.2fs]", thread.c_str(), rate,
                    cost.Cpu - start.Cpu);
      figures.PerThread += text;
    }
  }
  return figures;
}
