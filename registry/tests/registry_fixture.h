// registry_fixture.h: a private registry file for each test, and small helpers around it.
#pragma once

#include "regedit.h"
#include "registry.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testsupport/ScratchFolder.h"

namespace lirovanto::registry::testing {

using lirovanto::testsupport::readFile;

// Points LIROVANTO_REGISTRY at a file in a fresh scratch folder, removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("LIROVANTO_REGISTRY", file_.c_str(), 1); }

  // The whole registry as REGEDIT4 text, or the error text.
  static std::string export_all() {
    std::string text, error;
    if (export_tree("\\", text, error) != Status::ok) return "export failed: " + error;
    return text;
  }

  lirovanto::testsupport::ScratchFolder scratch_{"registry"};
  const std::filesystem::path folder_ = scratch_.path();
  const std::string file_ = scratch_ / "registry.db";
};

}  // namespace lirovanto::registry::testing
