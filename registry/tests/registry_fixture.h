// registry_fixture.h: a private registry file for each test, and small helpers around it.
#pragma once

#include "regedit.h"
#include "registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace lirovanto::registry::testing {

// Points LIROVANTO_REGISTRY at a file in a fresh temporary folder, removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "registry_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = (folder_ / "registry.db").string();
    ::setenv("LIROVANTO_REGISTRY", file_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  // The whole registry as REGEDIT4 text, or the error text.
  static std::string export_all() {
    std::string text, error;
    if (export_tree("\\", text, error) != Status::ok) return "export failed: " + error;
    return text;
  }

  static std::string file_bytes(const std::string& name) {
    std::string bytes;
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (in == nullptr) return bytes;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
    std::fclose(in);
    return bytes;
  }

  std::filesystem::path folder_;
  std::string file_;
};

}  // namespace lirovanto::registry::testing
