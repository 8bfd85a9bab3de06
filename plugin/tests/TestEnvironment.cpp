// TestEnvironment.cpp: temporary folder, registry file and environment of a plugin test.
#include "TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>

#include "registry/registry.h"

namespace {

// Gives a test its own registry file, state folder and fixed locale by redirecting environment
// variables into a scratch folder, and puts the old values back on destruction. The write methods
// each open the plugin's key, write and close it, so their values are committed before they
// return. Values for the plugin must therefore be written while the object lives, and before the
// code under test reads them.
constexpr std::string_view PluginKey = "\\Software\\Far\\Plugins\\Lirovanto";

// Throws instead of returning a status, so a test cannot run on with settings that were never
// stored.
lirovanto::registry::Key OpenPluginKey() {
  lirovanto::registry::Key key;
  if (lirovanto::registry::Key::open_for_writing(PluginKey, key) !=
      lirovanto::registry::Status::ok) {
    throw std::runtime_error("cannot open the test registry: " + key.error());
  }
  return key;
}

}  // namespace

TestEnvironment::TestEnvironment() {
  const std::map<std::string, std::string> variables = {
      {"LIROVANTO_REGISTRY", Path("registry.db")},
      {"XDG_STATE_HOME", Path("state")},
      {"XDG_RUNTIME_DIR", Folder()},  // the remote control's socket
      {"LIROVANTO_AUDIO", "null"},
      {"LC_ALL", "C"},
  };
  for (const auto& [name, value] : variables) {
    const char* old = std::getenv(name.c_str());
    // Copied, because setenv may invalidate the pointer from getenv. A variable that was unset is
    // kept apart from an empty one, so the destructor can unset it again.
    SavedVariables_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

TestEnvironment::~TestEnvironment() {
  for (const auto& [name, value] : SavedVariables_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void TestEnvironment::WriteDword(std::string_view Name, std::uint32_t Value) const {
  lirovanto::registry::Key key = OpenPluginKey();
  // The result can be ignored: a failed write spoils the key, and close() then reports the
  // failure.
  key.write_dword(Name, Value);
  if (key.close() != lirovanto::registry::Status::ok) throw std::runtime_error(key.error());
}

void TestEnvironment::WriteString(std::string_view Name, std::string_view Value) const {
  lirovanto::registry::Key key = OpenPluginKey();
  key.write_string(Name, Value);
  if (key.close() != lirovanto::registry::Status::ok) throw std::runtime_error(key.error());
}

void TestEnvironment::EnableTrace(std::uint32_t FromSeverity,
                                  std::optional<std::string> FileName) const {
  // One key for all three values makes them one transaction, so a reader never finds the trace
  // enabled without its file name and severity.
  lirovanto::registry::Key key = OpenPluginKey();
  key.write_dword("TraceEnabled", 1);
  key.write_string("TraceFileName", FileName ? *FileName : TraceFile());
  key.write_dword("TraceFromSeverity", FromSeverity);
  if (key.close() != lirovanto::registry::Status::ok) throw std::runtime_error(key.error());
}
