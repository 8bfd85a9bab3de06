// SaveAsTest.cpp: "save playlist as" as the user goes through it: the name typed, the questions
// before a file is replaced, links of the user's followed, refusals, and what the closing box
// says.
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "PlaylistFixture.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistMessages.h"
#include "playlist/SaveAs.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using lirovanto::testsupport::CurrentFolderScope;
using lirovanto::testsupport::readFile;
using lirovanto::testsupport::ScratchFolder;

// Plays the user for SavePlaylistAs: scripted dialogs hand over the names in Typed one by one, and
// queued results answer the questions. A test fills both queues, makes its scratch folder the
// current one and calls SavePlaylistAs, which keeps reopening its dialog until a file is saved or
// the dialog is left. Then the boxes shown and the files on disk are compared with what is
// expected.
constexpr int32_t SaveButton = 3;  // the dialog's item that closes it with Save

class SaveAsTest : public PlaylistFixture {
 protected:
  SaveAsTest() {
    std::vector<std::string> texts = PlaylistFixtureMessages();
    // Makes room up to the highest message number used below. A text for a later message needs a
    // larger size here, or the assignment would write past the end.
    texts.resize(MsgNotAFile + 1);
    texts[MsgSaveAsTitle] = "Save as";
    texts[MsgSaveAsButton] = "&Save";
    texts[MsgCancelButton] = "Cancel";
    texts[MsgCantWritePlaylist] = "Not written:";
    // The count picks the word: 1 gives "Saved 1 entry to", 3 gives "Saved 3 entries to".
    texts[MsgSavedEntries] = "Saved %1 {entry|entries} to %2";
    texts[MsgReplaceQuestion] = "%1 exists. Replace?";
    texts[MsgNotPlaylistQuestion] = "%1 is no playlist. Replace?";
    texts[MsgReallyReplace] = "Really replace %1?";
    texts[MsgReplaceButton] = "&Replace";
    texts[MsgSharedFolder] = "shared folder";
    texts[MsgForeignLink] = "foreign link";
    texts[MsgNotAFile] = "not a file";
    Host.SetMessages(texts);
    // Each dialog closes with Save and the next name typed; with none left, with Esc.
    Host.SetDialogRunner([this](HANDLE32 hDlg, FARWINDOWPROC Proc, TFarDialogItem*, int32_t) {
      if (Typed.empty()) return -1;
      // The dialog procedure is told of the closing before the runner returns, so it can still ask
      // for the text while the dialog exists.
      Proc(hDlg, DN_CLOSE, SaveButton, 0);
      return SaveButton;
    });
    Host.SetSendDlgMessageHandler([this](HANDLE32, int32_t Msg, int32_t, intptr_t Param2) {
      // Each read of the text uses up one name, so a second read for the same dialog would get the
      // next one. The name is copied into the plugin's buffer with no length check; keep typed
      // names short.
      if (Msg == DM_GETTEXTPTR && !Typed.empty()) {
        std::strcpy(reinterpret_cast<char*>(Param2), Typed.front().c_str());
        Typed.pop_front();
      }
      return intptr_t{0};
    });
  }

  // The boxes shown, each as its lines after the title joined with " | ".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const FakeHost::TMessageCall& box : Host.MessageCalls()) {
      std::string text;
      // Starts at 1 to leave out the title. Button texts are lines too, which is why the expected
      // questions end in "&Replace | Cancel".
      for (std::size_t i = 1; i < box.Lines.size(); ++i)
        text += (i > 1 ? " | " : "") + box.Lines[i];
      boxes.push_back(text);
    }
    return boxes;
  }

  std::deque<std::string> Typed;
  ScratchFolder Dir{"save-as"};
};

TEST_F(SaveAsTest, ReplacingAFileIsAskedTwiceForOneThatIsNoPlaylist) {
  const std::string d = Dir.path();
  SetPlaylist(MusicEntries(3));
  // Neither file starts with a playlist header; they differ in extension, and only the .mp3 gets
  // the second question.
  Dir.write("old.m3u", "old list");
  Dir.write("a3.mp3", "a song");
  fs::create_directory(d + "/real");
  Dir.write("real/target.m3u8", "old list");
  // The link's target is relative to the folder of the link, so it leads to real/target.m3u8, and
  // the boxes name that file instead of the link.
  fs::create_symlink("real/target.m3u8", d + "/link.m3u8");
  struct Case {
    const char* Typed;
    // Each answer is a button's position: 0 is Replace, 1 is Cancel, and -1 closes the box without
    // a button.
    std::vector<int32_t> Answers;  // to the questions, in order
    std::vector<std::string> Boxes;
    const char* Changed;  // the file written, or null
  };
  const std::string kept = "old list";
  // The cases share one folder and run in order, so the refusals for old.m3u and a3.mp3 come
  // before the case that overwrites the file.
  const Case cases[] = {
      {"new.m3u8", {}, {"Saved 3 entries to " + d + "/new.m3u8"}, "new.m3u8"},
      {"old.m3u", {1}, {d + "/old.m3u exists. Replace? | &Replace | Cancel"}, nullptr},
      {"old.m3u",
       {0},
       {d + "/old.m3u exists. Replace? | &Replace | Cancel",
        "Saved 3 entries to " + d + "/old.m3u"},
       "old.m3u"},
      {"a3.mp3",
       {0, 1},
       {d + "/a3.mp3 is no playlist. Replace? | &Replace | Cancel",
        "Really replace " + d + "/a3.mp3? | &Replace | Cancel"},
       nullptr},
      {"a3.mp3", {-1}, {d + "/a3.mp3 is no playlist. Replace? | &Replace | Cancel"}, nullptr},
      {"link.m3u8",
       {0},
       {d + "/real/target.m3u8 exists. Replace? | &Replace | Cancel",
        "Saved 3 entries to " + d + "/real/target.m3u8"},
       "real/target.m3u8"},
      {"a3.mp3",
       {0, 0},
       {d + "/a3.mp3 is no playlist. Replace? | &Replace | Cancel",
        "Really replace " + d + "/a3.mp3? | &Replace | Cancel",
        "Saved 3 entries to " + d + "/a3.mp3"},
       "a3.mp3"},
  };
  CurrentFolderScope here(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    // Boxes and DialogCalls report everything since the last clearing, so each case starts from
    // none.
    Host.ClearCalls();
    Typed = {c.Typed};
    for (const int32_t answer : c.Answers) Host.PushMessageResult(answer);
    SavePlaylistAs();
    EXPECT_EQ(Boxes(), c.Boxes);
    // A declined replacement brings the dialog back with the name; Esc leaves it.
    EXPECT_EQ(Host.DialogCalls().size(), c.Changed ? 1u : 2u);
    if (c.Changed) {
      // The entries are /music/T1 to /music/T3, which do not exist. All three coming back as
      // missing shows that the file was written and can be read as a playlist.
      EXPECT_EQ(ReadPlaylistFile(d + "/" + c.Changed).Missing.size(), 3u);
    }
  }
  EXPECT_EQ(readFile(d + "/old.m3u").substr(0, 7), "#EXTM3U");
  // Saving went through the link to its target and did not put a plain file in the link's place.
  EXPECT_TRUE(fs::is_symlink(d + "/link.m3u8"));
  EXPECT_EQ(fs::directory_iterator(d + "/real")->path().filename(), "target.m3u8");
}

TEST_F(SaveAsTest, RefusedNamesSayWhyAndOneEntryIsCountedAsOne) {
  const std::string d = Dir.path();
  SetPlaylist(MusicEntries(1));
  // The mode is set by a separate chmod because the umask can remove write permission for others
  // when the folder is created.
  fs::create_directory(d + "/shared");
  ::chmod((d + "/shared").c_str(), 0777);
  fs::create_directory(d + "/folder.m3u8");
  // One call goes through all four names: each refusal reopens the dialog, which takes the next
  // name, and the last one succeeds and ends the call.
  Typed = {"shared/list.m3u8", "folder.m3u8", "missing/list.m3u8", "one.m3u8"};
  CurrentFolderScope here(d);
  SavePlaylistAs();
  // The reason for the missing folder is the system's own text, so it is taken from strerror and
  // not spelled out.
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{
                "Not written: | " + d + "/shared/list.m3u8 | shared folder",
                "Not written: | " + d + "/folder.m3u8 | not a file",
                "Not written: | " + d + "/missing/list.m3u8 | " + std::strerror(ENOENT) + "",
                "Saved 1 entry to " + d + "/one.m3u8"}));
  // The refusal leaves nothing behind, not even a partly written file.
  EXPECT_TRUE(fs::is_empty(d + "/shared"));
}

}  // namespace
