// BoxCatcherTest.cpp: boxes caught on the thread that holds a catcher, and only there; their
// text, and showing them later.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "plugin/core/BoxCatcher.h"

namespace {

TEST(BoxCatcher, CatchesTheBoxesOfItsOwnThreadOnlyAndShowsThemLater) {
  std::vector<std::string> shown;
  // Raises a box whose showing is recorded; true when it was caught.
  const auto raise = [&](const std::string& Name, std::vector<std::string> Lines) {
    const auto show = [&shown, Name] { shown.push_back(Name); };
    if (CatchBox(show, std::move(Lines))) return true;
    show();
    return false;
  };

  EXPECT_FALSE(raise("before", {"shown at once"}));
  {
    TBoxCatcher outer;
    EXPECT_TRUE(raise("first", {"FMOD error! (19) [PP1|/music/bad.mp3]", "Unsupported format."}));
    {
      TBoxCatcher inner;  // the innermost catcher takes the boxes while it lives
      EXPECT_TRUE(raise("inner", {"dropped"}));
    }
    bool otherThreadCaught = true;
    std::thread([&] { otherThreadCaught = CatchBox([] {}, {"another thread's box"}); }).join();
    EXPECT_FALSE(otherThreadCaught);
    EXPECT_TRUE(raise("second", {"The playlist could not be saved.", "disk full"}));
    EXPECT_EQ(outer.Text(),
              "FMOD error! (19) [PP1|/music/bad.mp3]: Unsupported format.; The playlist could not "
              "be saved. disk full");
    EXPECT_EQ(shown, std::vector<std::string>{"before"});
    outer.ShowCaught();
    EXPECT_EQ(shown, (std::vector<std::string>{"before", "first", "second"}));
    EXPECT_FALSE(raise("after", {"no longer caught"}));
  }
  EXPECT_EQ(shown.back(), "after");
}

}  // namespace
