// ScratchFolder.h: a folder of the test's own, the current folder for a while, and whole files
// read and written at once.
#pragma once

#include <string>
#include <string_view>

namespace lirovanto::testsupport {

// A fresh folder under the system's temporary folder, named for its purpose and for this
// process (two runs on one machine never share one), removed with its content at the end, even
// when a test took its write permission away.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view purpose = "test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }  // without a trailing '/'
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes a file of the folder (throws when it cannot).
  void write(std::string_view name, std::string_view content = "x") const;

 private:
  std::string path_;
};

// Makes `folder` the process's current folder for the lifetime of the object.
class CurrentFolderScope {
 public:
  explicit CurrentFolderScope(const std::string& folder);
  ~CurrentFolderScope();
  CurrentFolderScope(const CurrentFolderScope&) = delete;
  CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

 private:
  std::string saved_;
};

// The whole content of a file, "" when it cannot be read.
std::string readFile(const std::string& path);
// Replaces a file's content; false when it cannot be written.
bool writeFile(const std::string& path, std::string_view bytes);

}  // namespace lirovanto::testsupport
