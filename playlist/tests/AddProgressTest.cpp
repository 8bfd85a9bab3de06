// AddProgressTest.cpp: an add that takes long shows its progress, and Esc asks whether to
// stop it; a stopped add leaves the playlist as it was, or keeps what was read.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "PlaylistFixture.h"
#include "playlist/AddMusic.h"
#include "playlist/PlaylistMessages.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/Wait.h"

using lirovanto::testsupport::CurrentFolderScope;
using lirovanto::testsupport::eventually;
using lirovanto::testsupport::ScratchFolder;

namespace {

constexpr std::size_t FileCount = 100;

std::string Trimmed(std::string Text) {
  Text.erase(Text.find_last_not_of(' ') + 1);
  return Text;
}

}  // namespace

// A folder of FileCount files read by their names alone (no audio system), and a reading
// hook that holds the readers at a chosen file until the user is asked whether to stop.
class AddProgressTest : public PlaylistFixture {
 protected:
  void SetUp() override {
    std::vector<std::string> texts = PlaylistFixtureMessages();
    texts.resize(MsgAddingTitle);
    texts.insert(texts.end(), {"Adding", "Looked at %1", "Read %1 of %2", "Esc stops",
                               "Stop adding?", "Stop", "Keep", "Go on"});
    Host.SetMessages(texts);
    std::filesystem::create_directory(Folder / "album");
    for (std::size_t i = 1; i <= FileCount; ++i) {
      std::ofstream(Folder / ("album/" + std::to_string(i) + ".mp3"));
    }
    SwapAudioSystem();
  }
  void TearDown() override {
    SetAddReadHook({});
    SwapAudioSystem();
  }

  void SwapAudioSystem() {
    std::lock_guard lock(PlayerLock);
    std::swap(System_, FmodSystem);
  }

  // Copies the album onto the playlist; the readers wait at file Hold until the question is
  // asked, and Esc is pressed once the progress box shows Hold files read.
  int32_t PutAlbumPressingEscAt(std::size_t Hold) {
    SetAddReadHook([this, Hold](std::size_t FileNo) {
      if (FileNo >= Hold) {
        EXPECT_TRUE(eventually([this] { return QuestionAsked(); }));
      }
    });
    const std::string shown = "Read " + std::to_string(Hold) + " of " + std::to_string(FileCount);
    Host.SetEscapeCheck([this, shown, pressed = std::make_shared<std::atomic<bool>>(false)] {
      const auto boxes = ProgressBoxes();
      return !boxes.empty() && boxes.back().Lines[2] == shown && !pressed->exchange(true);
    });
    TPluginPanelItem item{};
    std::strcpy(item.FindData.cFileName, "album");
    item.FindData.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    CurrentFolderScope here(Folder.path());
    return PutFiles(PLUGIN_HANDLE, &item, 1, 0, 0);
  }

  bool QuestionAsked() const {
    const auto boxes = Host.MessageCalls();
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const auto& Box) { return Box.ButtonsNumber == 3; });
  }

  std::vector<FakeHost::TMessageCall> ProgressBoxes() const {
    std::vector<FakeHost::TMessageCall> boxes = Host.MessageCalls();
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), std::not_fn(IsProgressBox)),
                boxes.end());
    return boxes;
  }

  ScratchFolder Folder{"addprogress"};

 private:
  FMOD_SYSTEM* System_ = nullptr;
};

// Esc at 10 % or 90 % of the reading: Stop leaves the playlist as it was, "keep what was read"
// keeps the files read up to the question (the readers busy then finish their file), and
// "go on" adds everything. Each answer but Stop ends with the summary.
TEST_F(AddProgressTest, EscAsksAndTheAnswerDecidesWhatIsKept) {
  struct TCase {
    std::size_t Hold;
    int32_t Answer;  // 0 stop, 1 keep what was read, 2 go on
    std::size_t FewestKept, MostKept;
  };
  const TCase cases[] = {{10, 0, 0, 0}, {90, 1, 90, 94}, {10, 2, 100, 100}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.Hold << ", answer " << c.Answer);
    const std::vector<TPlaylistEntry> before = MusicEntries(3);
    SetPlaylist(before, 1);
    SavePlaylist();
    Host.ClearCalls();
    Host.PushMessageResult(c.Answer);
    EXPECT_EQ(PutAlbumPressingEscAt(c.Hold), c.Answer == 0 ? 0 : 1);

    const std::vector<TPlaylistEntry> playlist = CurrentPlaylist();
    ASSERT_GE(playlist.size(), before.size() + c.FewestKept);
    ASSERT_LE(playlist.size(), before.size() + c.MostKept);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), playlist.begin()));
    EXPECT_EQ(CurrentIndex(), 1);
    for (std::size_t i = before.size(); i < playlist.size(); ++i) {
      EXPECT_EQ(playlist[i].FileName, std::to_string(i - before.size() + 1) + ".mp3");
    }
    LoadPlaylist();
    EXPECT_EQ(CurrentPlaylist(), playlist) << "what was kept is what is stored";

    const auto boxes = Host.MessageCalls();
    const auto question = std::find_if(boxes.begin(), boxes.end(),
                                       [](const auto& Box) { return Box.ButtonsNumber == 3; });
    ASSERT_NE(question, boxes.end()) << BoxTexts();
    EXPECT_EQ(question->Lines,
              (std::vector<std::string>{"Adding", "Stop adding?", "Stop", "Keep", "Go on"}));
    EXPECT_NE(question->Flags & FMSG_WARNING, 0u);
    const std::string summary = std::to_string(playlist.size() - before.size()) + " added";
    if (c.Answer == 0) {
      EXPECT_EQ(std::next(question), boxes.end()) << "no summary: " << BoxTexts();
    } else {
      ASSERT_EQ(boxes.back().Lines.size(), 2u) << BoxTexts();
      EXPECT_EQ(boxes.back().Lines[1], summary);
    }
  }
}

// The box of a long add: the files looked at, the files read of all, the folder being walked
// (empty once reading) and how to stop, in a box that keeps its width.
TEST_F(AddProgressTest, TheProgressBoxSaysHowFarTheAddHasCome) {
  Host.PushMessageResult(2);
  ASSERT_EQ(PutAlbumPressingEscAt(40), 1);
  const auto boxes = ProgressBoxes();
  const auto box = std::find_if(boxes.begin(), boxes.end(), [](const auto& Box) {
    return Box.Lines.size() == 5 && Box.Lines[2] == "Read 40 of 100";
  });
  ASSERT_NE(box, boxes.end()) << BoxTexts();
  EXPECT_EQ(box->Lines[0], "Adding");
  EXPECT_EQ(Trimmed(box->Lines[1]), "Looked at 100");
  EXPECT_EQ(Trimmed(box->Lines[3]), "");
  EXPECT_EQ(box->Lines[4], "Esc stops");
  EXPECT_EQ(box->Lines[1].size(), box->Lines[3].size()) << "both fill the box's width";
  EXPECT_NE(box->Flags & FMSG_LEFTALIGN, 0u);
}
