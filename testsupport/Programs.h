// Programs.h: child programs started without a shell, and shell commands whose output a test
// reads.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lirovanto::testsupport {

// Runs a program (found on PATH) and waits; true when it exits with status 0. Its input is
// /dev/null, its output and errors go to /dev/null.
bool runProgram(const std::vector<std::string>& argv);

// Starts a program with its standard output into `outputFile` and its errors into `errorFile`
// (each /dev/null when empty), its input from /dev/null; returns its pid, or -1.
pid_t startProgram(const std::vector<std::string>& argv, const std::string& outputFile = {},
                   const std::string& errorFile = {});
// Asks a started program to end (SIGTERM) and waits for it; its wait status.
int stopProgram(pid_t pid);

// Whether the shell finds a program of that name.
bool haveProgram(const std::string& name);

// What a program printed and how it ended.
struct ProgramRun {
  int code = -1;  // its exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};
// Runs a program with `input` on its standard input (small enough for a pipe) and collects
// both of its outputs.
ProgramRun runCapturing(const std::vector<std::string>& argv, const std::string& input = {});

// The standard output of a shell command ("" when it cannot start).
std::string shellOutput(const std::string& command);

}  // namespace lirovanto::testsupport
