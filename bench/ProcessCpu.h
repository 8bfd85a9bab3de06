// ProcessCpu.h: the CPU seconds (user + system) a running process has used so far, from
// /proc/PID/stat, for the benchmarks that measure a whole program over a span of real time.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline double ProcessCpuSeconds(pid_t Pid) {
  std::ifstream file("/proc/" + std::to_string(Pid) + "/stat");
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
