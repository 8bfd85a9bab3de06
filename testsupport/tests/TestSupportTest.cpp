// TestSupportTest.cpp: the shared test helpers keep the promises the tests rely on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport/Programs.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/Wait.h"

namespace lirovanto::testsupport {
namespace {

namespace fs = std::filesystem;

// Checks the scratch folders, program runners and polling that the other helpers are built on,
// using real files, processes and short waits. Each test stands alone and shares no state with the
// others.
TEST(ScratchFolderTest, IsNamedForItsProcessAndGoesEvenWhenMadeReadOnly) {
  std::string kept;
  {
    const ScratchFolder first("check"), second("check");
    EXPECT_NE(first.path(), second.path());
    EXPECT_NE(
        fs::path(first.path()).filename().string().find("-" + std::to_string(::getpid()) + "-"),
        std::string::npos)
        << first.path();
    first.write("sub.txt", "text");
    EXPECT_EQ(readFile(first / "sub.txt"), "text");
    // Mode 0500 forbids removing entries, so the destructor has to cope with a folder that still
    // holds sub.txt.
    ASSERT_EQ(::chmod(first.path().c_str(), 0500), 0);
    kept = first.path();
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(ProgramsTest, RunCapturingFeedsTheInputAndKeepsBothOutputsAndTheCode) {
  // cat ends only at the end of its input, so the exit code 3 also shows that the input was
  // closed.
  const ProgramRun run =
      runCapturing({"sh", "-c", "cat; echo oops >&2; exit 3"}, "line one\nline two\n");
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.out, "line one\nline two\n");
  EXPECT_EQ(run.err, "oops\n");
  // -1 lies outside the exit codes 0 to 255, so a failed start cannot pass for a program's own
  // result.
  EXPECT_EQ(runCapturing({"no-such-program-here"}).code, -1);
  EXPECT_TRUE(runProgram({"true"}));
  EXPECT_FALSE(runProgram({"false"}));
}

TEST(WaitTest, EndsWhenTheConditionHoldsAndGivesUpAfterTheLimit) {
  int checks = 0;
  EXPECT_TRUE(eventually([&] { return ++checks == 3; }));
  // Exactly 3: no further check follows the one that held.
  EXPECT_EQ(checks, 3);
  EXPECT_FALSE(eventually([] { return false; }, std::chrono::milliseconds(20)));
}

}  // namespace
}  // namespace lirovanto::testsupport
