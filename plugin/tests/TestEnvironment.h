// TestEnvironment.h: a private world for one plugin test.
//
// A temporary folder that holds the test's registry file (LIROVANTO_REGISTRY), its state
// folder (XDG_STATE_HOME, where the default trace file goes) and the remote control's socket
// (XDG_RUNTIME_DIR), with LC_ALL=C so that dates read the same everywhere. The folder is removed and the variables restored at the end.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "testsupport/ScratchFolder.h"

using lirovanto::testsupport::readFile;

class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  const std::string& Folder() const { return Folder_.path(); }
  std::string Path(std::string_view Name) const { return Folder_ / Name; }

  // Writes values under \Software\Far\Plugins\Lirovanto (creating the key).
  void WriteDword(std::string_view Name, std::uint32_t Value) const;
  void WriteString(std::string_view Name, std::string_view Value) const;

  // Switches the trace on: to Path("test.trace") unless FileName is given, from severity
  // FromSeverity on.
  void EnableTrace(std::uint32_t FromSeverity = 0, std::optional<std::string> FileName = {}) const;
  std::string TraceFile() const { return Path("test.trace"); }

 private:
  lirovanto::testsupport::ScratchFolder Folder_{"plugin"};
  std::map<std::string, std::optional<std::string>> SavedVariables_;
};
