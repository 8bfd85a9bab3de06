// ScratchFolder.cpp: scratch folders, the current folder and whole files.
#include "testsupport/ScratchFolder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lirovanto::testsupport {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view purpose) {
  const std::string name =
      "lirovanto-" + std::string(purpose) + "-" + std::to_string(::getpid()) + "-XXXXXX";
  std::string pattern = (fs::temp_directory_path() / name).string();
  // mkdtemp() replaces the X's in place, so it needs a writable string, and `pattern` holds the
  // real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch folder " + pattern);
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Removing entries needs write permission on the folder that holds them, so the owner's rights
  // come back first. Errors are dropped because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchFolder::write(std::string_view name, std::string_view content) const {
  if (!writeFile(*this / name, content)) throw std::runtime_error("cannot write " + (*this / name));
}

// The old folder is saved before the change. Nested scopes must end in reverse order, or the wrong
// folder is restored.
CurrentFolderScope::CurrentFolderScope(const std::string& folder)
    : saved_(fs::current_path().string()) {
  fs::current_path(folder);
}

CurrentFolderScope::~CurrentFolderScope() {
  std::error_code ignored;
  fs::current_path(saved_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a failure such as a full disk may show only now; the
  // check has to come after it.
  out.close();
  return !out.fail();
}

}  // namespace lirovanto::testsupport
