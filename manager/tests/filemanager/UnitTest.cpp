// UnitTest.cpp: the file manager's pure parts: columns, the tolerant sort, language files,
// layout, settings and mount points.
#include <gtest/gtest.h>

#include <cstdio>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "HostFixture.h"
#include "app/Layout.h"
#include "app/Locations.h"
#include "app/Paths.h"
#include "app/Settings.h"
#include "panels/Columns.h"
#include "panels/MergeSort.h"
#include "screen/Glyphs.h"
#include "fmoderrors.h"
#include "ui/HelpFile.h"
#include "FarKeys.h"
#include "ui/HostMessages.h"
#include "ui/KeyNames.h"
#include "ui/LanguageFile.h"
#include "plugins/GlobalKeys.h"
#include "plugins/PluginHost.h"

namespace lv::test {
namespace {

using lirovanto::testsupport::readFile;

// The expected widths leave one cell between neighbouring columns. With 48 cells, fixed widths 4
// and 5 and two gaps leave 48 - 4 - 5 - 2 = 37 for Z; with 12 cells the same sum leaves 1. At 10
// it would be -1, so C1 gets 0 and Z takes 10 - 4 - 1 = 5. At 3 even the first column is cut to
// the width there is. Two zero-width columns share evenly: 9 - 1 = 8, so 4 each.
TEST(Columns, FitGivesTheRestToZeroWidthColumns) {
  struct Case {
    const char* types;
    const char* widths;
    int inner;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"C0,Z,C1", "4,0,5", 48, {4, 37, 5}},
      {"C0,Z,C1", "4,0,5", 12, {4, 1, 5}},
      {"C0,Z,C1", "4,0,5", 10, {4, 5, 0}},  // no room for all: the last is dropped
      {"C0,Z,C1", "4,0,5", 3, {3, 0, 0}},
      {"N,Z", "0,0", 9, {4, 4}},
      {"N,C0", "10,5", 30, {10, 19}},  // fixed only: the last takes the rest
      {"", "", 7, {7}},                // no columns: one name column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.types) + " in " + std::to_string(c.inner));
    std::vector<Column> cols = parseColumns(c.types, c.widths, nullptr);
    EXPECT_EQ(fitColumns(cols, c.inner), c.expected);
  }
}

TEST(Columns, ParsesTypesAndTitles) {
  // One title per column, in the same order as the types; nullptr in the middle checks that a
  // missing title does not shift the ones after it.
  const char* titles[] = {" /No", nullptr, "Time"};
  std::vector<Column> cols = parseColumns("C0,Z,C12", "4,0,5", titles);
  // ASSERT rather than EXPECT, because the lines below index the vector and must not run if it
  // came out shorter.
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].kind, Column::Kind::Custom);
  EXPECT_EQ(cols[0].title, " /No");
  EXPECT_EQ(cols[1].kind, Column::Kind::Description);
  EXPECT_EQ(cols[1].title, "Description");  // a null title keeps the host's
  EXPECT_EQ(cols[2].custom, 12);
}

// A comparator that contradicts itself is undefined behaviour for std::sort, which may then read
// outside the range. mergeSort must cope with it: the order may come out arbitrary, but no element
// may be lost, doubled or changed.
TEST(MergeSort, KeepsEveryElementWhateverTheComparatorSays) {
  // A fixed seed makes the comparator's random answers the same in every run, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  for (int n : {0, 1, 2, 3, 17, 1000}) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i;
    std::vector<int> random = v;
    mergeSort(random, [&](int, int) { return rng() % 2 == 0; });
    // std::sort is fine here because it uses the plain order of int. Sorting the shuffled result
    // back must give 0..n-1 again, which shows that it still holds the same elements.
    std::sort(random.begin(), random.end());
    EXPECT_EQ(random, v);
    // "Never equal, and an element before itself is false": the order is still exact.
    std::vector<int> rev = v;
    mergeSort(rev, [](int a, int b) { return a > b; });
    // The comparator sorts downwards, so the result is checked from its end, where it must rise.
    // Sizes 0 and 1 pass trivially and only show that mergeSort accepts them.
    EXPECT_TRUE(std::is_sorted(rev.rbegin(), rev.rend()));
  }
}

TEST(MergeSort, IsStable) {
  // The second number of each pair is its starting position, and the comparator ignores it. Equal
  // first numbers must therefore keep rising second numbers: 1, 3 for key 0 and 0, 2, 4 for key 1.
  std::vector<std::pair<int, int>> v = {{1, 0}, {0, 1}, {1, 2}, {0, 3}, {1, 4}};
  mergeSort(v, [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(v, (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {1, 0}, {1, 2}, {1, 4}}));
}

TEST(LanguageFile, ParsesQuotedMessagesInOrder) {
  // Messages are known by their position, so what counts as one matters: the #language line, the
  // comment and the blank line add none, while the empty pair of quotes adds an empty message.
  // CRLF endings, leading spaces and text after the closing quote are dropped.
  std::vector<std::string> m = parseLanguageText(
      "#language en English\r\n# comment\n\n\"First\"\r\n  \"Say \\\"hi\\\"\\nnow\" trailing\n"
      "\"back\\\\slash\"\n\"\"\n");
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0], "First");
  EXPECT_EQ(m[1], "Say \"hi\"\nnow");
  EXPECT_EQ(m[2], "back\\slash");
  EXPECT_EQ(m[3], "");
  EXPECT_EQ(languageFromLocale("ru_RU.UTF-8"), "ru");
  // A locale without a language of its own falls back to English, and so does an unset one.
  EXPECT_EQ(languageFromLocale("de_DE.UTF-8"), "en");
  EXPECT_EQ(languageFromLocale(nullptr), "en");
}

// The player's own language and help files, as the host reads them: every language has every
// message, the topics the player opens exist, and no link leads nowhere.
TEST(LanguageFile, ThePlayersFilesAreCompleteInEveryLanguage) {
  // PROJECT_SOURCE_DIR is a string macro set by the build, so the test reads the files in the
  // source tree and does not depend on the current folder.
  const std::string folder = std::string(PROJECT_SOURCE_DIR) + "/plugin/Lirovanto.";
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    const std::vector<std::string> messages = readLanguageFile(folder + language + ".lng");
    // The number is fixed here on purpose: code finds messages by index, so a message added or
    // removed in one language would shift the ones after it. Change it together with both files.
    EXPECT_EQ(messages.size(), 168u);
    for (size_t i = 0; i < messages.size(); ++i) EXPECT_FALSE(messages[i].empty()) << i;
    // The sound library's error descriptions: in English as the library words them.
    for (int code = 0; code < FMOD_RESULT_COUNT && std::string(language) == "en"; ++code) {
      // at() throws on a short file instead of reading past the end; the size check above only
      // records a failure and lets the test go on.
      EXPECT_EQ(messages.at(71 + static_cast<size_t>(code)),
                FMOD_ErrorString(static_cast<FMOD_RESULT>(code)));
    }

    std::string error;
    const std::optional<HelpFile> help = loadHelpFile(folder + language + ".hlp", &error);
    // help is dereferenced from here on, so the test has to stop if the file did not load; error
    // then says why.
    ASSERT_TRUE(help) << error;
    EXPECT_EQ(help->language, language);
    for (const char* topic :
         {"Contents", "MainSelection", "PlayerWindow", "PanelCantMove", "About", "AddSummary",
          "SavePlaylistAs", "PlayerKeys", "PlayModes", "Configuration", "Trace"})
      EXPECT_NE(help->find(topic), nullptr) << topic;
    for (const HelpTopic& topic : help->topics) {
      // Links are looked up in the laid-out spans, the form in which a page is shown. The width of
      // 76 only decides where lines break.
      for (const HelpLine& line : layoutTopic(topic, 76)) {
        for (const HelpSpan& span : line) {
          if (!span.link.empty()) {
            EXPECT_NE(help->find(span.link), nullptr) << topic.name << " -> " << span.link;
          }
        }
      }
    }
  }
}

// The file manager's own files: every language has every message number, with the same
// values to fill in and the same hot-key markers; key bar labels fit in 6 columns (or in the
// English width); the English built into the program is the English file; the help files
// have the same topics.
TEST(LanguageFile, TheManagersFilesHaveTheSameMessagesInEveryLanguage) {
  const std::string folder = std::string(PROJECT_SOURCE_DIR) + "/manager/app/lirovanto.";
  const std::vector<std::string> english = readLanguageFile(folder + "en.lng");
  // Comparing whole vectors also fixes the order, so a message moved within the file fails here
  // even if its text is unchanged.
  EXPECT_EQ(english, englishHostMessages());
  ASSERT_EQ(english.size(), static_cast<size_t>(Msg::Count));
  // Counts how often part occurs in text. The search resumes one byte after each hit, which is
  // enough for the two short markers used below.
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    const std::vector<std::string> messages = readLanguageFile(folder + language + ".lng");
    // The sizes must match before the loop indexes both vectors with the same i.
    ASSERT_EQ(messages.size(), english.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_FALSE(messages[i].empty()) << i;
      // A translation with a missing or extra %s would no longer match the values the program
      // fills in, so the counts are compared message by message.
      EXPECT_EQ(count(messages[i], "%s"), count(english[i], "%s")) << i << " " << messages[i];
      EXPECT_EQ(count(messages[i], "&"), count(english[i], "&")) << i << " " << messages[i];
    }
    // The key bar labels are consecutive values of Msg, and this walks them from KeyHelp to
    // KeyPlugins inclusive. A label added outside that range would not be measured.
    for (auto i = static_cast<size_t>(Msg::KeyHelp); i <= static_cast<size_t>(Msg::KeyPlugins); ++i)
      EXPECT_LE(textWidth(messages[i]), std::max(6, textWidth(english[i]))) << messages[i];

    std::string error;
    const std::optional<HelpFile> help = loadHelpFile(folder + language + ".hlp", &error);
    ASSERT_TRUE(help) << error;
    EXPECT_EQ(help->language, language);
    std::vector<std::string> topics;
    for (const HelpTopic& topic : help->topics) topics.push_back(topic.name);
    // The vectors are compared in order, so each language must also list its topics in this
    // sequence.
    EXPECT_EQ(topics, (std::vector<std::string>{"Contents", "Panels", "Plugins", "Player",
                                                "CommandLine", "Layout", "Files"}));
  }
}

// What About and the help say of the player still holds: About names the four playback modes
// (in the words the status line uses), and the first page of the player's help and the file
// manager's own help list the keys that work everywhere, and Space and m of the player window.
TEST(LanguageFile, AboutAndTheHelpNameThePlayModesAndThePlayerKeys) {
  // Returns the lines of one topic joined by line breaks. A file that does not load or a topic
  // that is not found gives an empty string, so the searches below fail with the name of the key.
  // The text is copied because topic points into help, which ends with the call.
  const auto bodyOf = [](const std::string& Path, const char* Topic) {
    std::string error, body;
    const std::optional<HelpFile> help = loadHelpFile(Path, &error);
    const HelpTopic* topic = help ? help->find(Topic) : nullptr;
    if (topic != nullptr) {
      for (const std::string& line : topic->body) body += line + "\n";
    }
    return body;
  };
  const std::string source = PROJECT_SOURCE_DIR;
  const struct {
    const char* language;
    // The name of the space bar is translated, unlike the other key names searched for below.
    const char* space;
  } languages[] = {{"en", "Space"}, {"ru", "Пробел"}};
  for (const auto& [language, space] : languages) {
    SCOPED_TRACE(language);
    const std::string plugin = source + "/plugin/Lirovanto." + language;
    const std::vector<std::string> messages = readLanguageFile(plugin + ".lng");
    // Messages 18 and 48 to 51 are read by index below, so a file of another length must end the
    // test here.
    ASSERT_EQ(messages.size(), 168u);
    const std::string& about = messages[18];
    // Messages 48 to 51 are the names of the playback modes. Searching for the messages
    // themselves, not for fixed words, makes a renamed mode fail until the About text follows.
    for (size_t mode = 48; mode <= 51; ++mode) {
      EXPECT_NE(about.find(messages[mode]), std::string::npos) << messages[mode] << "\n" << about;
    }
    const std::string pages[] = {
        bodyOf(plugin + ".hlp", "Contents"),
        bodyOf(source + "/manager/app/lirovanto." + language + ".hlp", "Player")};
    for (const std::string& page : pages) {
      // The spaces around m make it match as a separate word; the bare letter would be found in
      // almost any text.
      for (const char* key : {"Ctrl+Alt+P", "Ctrl+Alt+S", "Alt+Left", "Alt+Right", "Alt+PgUp",
                              "Alt+PgDn", "Alt+Down", "Alt+Up", space, " m "}) {
        EXPECT_NE(page.find(key), std::string::npos) << key << "\n" << page;
      }
    }
  }
}

// A two-column table in a help page: rows that fit stand as written; a row too wide for the
// window goes on under its second column.
TEST(HelpFile, TablesKeepTheirColumns) {
  // The page mixes the cases that matter: a row that fits, one that has to wrap, a hand-indented
  // continuation, a link inside a row, a double space, plain prose and a tab. The lines starting
  // with #, @ and $ do not appear among the rows.
  std::optional<HelpFile> help = parseHelpFile(
      "#help en\n@Keys\n$ Keys\n"
      "Keys of the panel:\n"
      "  Enter      plays the track.\n"
      "  F8         removes the selected tracks from the playlist;\n"
      "             the files stay.\n"
      "  [[Other|More]]       see  there\n"
      "A sentence that is much too long to fit and wraps at its spaces.\n"
      "\tTabbed\n");
  ASSERT_TRUE(help);
  // Lays the topic out at the given width and joins the spans of each line, with link text in
  // angle brackets. The brackets come from this helper and are not part of the measured width.
  auto rows = [&](int width) {
    std::vector<std::string> out;
    for (const HelpLine& line : layoutTopic(help->topics[0], width)) {
      std::string text;
      for (const HelpSpan& span : line)
        text += span.link.empty() ? span.text : "<" + span.text + ">";
      out.push_back(text);
    }
    return out;
  };
  // The F8 row is 59 cells wide and just fits. The runs of spaces around the link and in "see
  // there" survive, while the prose line wraps and the tab becomes four spaces.
  EXPECT_EQ(rows(60), (std::vector<std::string>{
                          "Keys of the panel:",
                          "  Enter      plays the track.",
                          "  F8         removes the selected tracks from the playlist;",
                          "             the files stay.",
                          "  <More>       see  there",
                          "A sentence that is much too long to fit and wraps at its",
                          "spaces.",
                          "    Tabbed",
                      }));
  // The second column starts at cell 13, which leaves 36 - 13 = 23 cells for text. "removes the
  // selected" takes 20 and " tracks" would make it 27, so the row breaks there and goes on at the
  // same indent.
  EXPECT_EQ(rows(36), (std::vector<std::string>{
                          "Keys of the panel:",
                          "  Enter      plays the track.",
                          "  F8         removes the selected",
                          "             tracks from the",
                          "             playlist;",
                          "             the files stay.",
                          "  <More>       see  there",
                          "A sentence that is much too long to",
                          "fit and wraps at its spaces.",
                          "    Tabbed",
                      }));
  // These widths are below the 13 cells of the first column, so there is no room for the table's
  // shape, and long words must be split as well.
  for (int width = 1; width < 12; ++width) {  // narrow windows: nothing sticks out, nothing is lost
    std::string all;
    for (const HelpLine& line : layoutTopic(help->topics[0], width)) {
      std::string text;
      for (const HelpSpan& span : line) text += span.text;
      EXPECT_LE(textWidth(text), width) << text;
      // Spaces are left out, so the check at the end does not depend on where lines were broken or
      // indented, only on the letters arriving complete and in order.
      for (char c : text) all += c == ' ' ? "" : std::string(1, c);
    }
    EXPECT_NE(all.find("removestheselectedtracks"), std::string::npos) << width;
  }
}

TEST(Layout, RowsForPanelsCommandLineAndKeyBar) {
  struct Case {
    Size screen;
    LayoutOptions options;
    int panelRows, commandRow, keyBarRow;
  };
  // Of 30 rows, one goes to the command line and one to the key bar, leaving 28, and a shrink of 2
  // gives 26. Without the key bar the panels get 29 and its row is -1. A 6-row screen has 4 panel
  // rows from the start, so a shrink of 3 changes nothing. Screens of one row or none still get
  // command row 0, but no panel rows and no key bar.
  const Case cases[] = {
      {{100, 30}, {}, 28, 28, 29},
      {{100, 30}, {2, true}, 26, 28, 29},
      {{100, 30}, {0, false}, 29, 29, -1},
      {{100, 30}, {99, true}, 4, 28, 29},  // shrinking stops at four rows
      {{20, 6}, {3, true}, 4, 4, 5},
      {{1, 1}, {}, 0, 0, -1},
      {{0, 0}, {}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    Layout l = computeLayout(c.screen, c.options);
    EXPECT_EQ(l.left.h, c.panelRows);
    EXPECT_EQ(l.right.h, c.panelRows);
    EXPECT_EQ(l.commandRow, c.commandRow);
    EXPECT_EQ(l.keyBarRow, c.keyBarRow);
    // The two panels together must fill the screen exactly, also for an odd width such as 1, where
    // halving both sides would lose a cell.
    EXPECT_EQ(l.left.w + l.right.w, c.screen.width);
  }
}

TEST(Settings, SurviveARoundTripAndIgnoreBrokenLines) {
  ScratchFolder dir{"fm"};
  // The test never creates the sub folder, so save has to make it.
  std::string path = dir.path() + "/sub/manager.conf";
  Settings s;
  s.language = "ru";
  s.panelShrink = 3;
  s.keyBar = false;
  s.leftFolder = "/tmp";
  s.rightSort = 4;
  s.rightReversed = true;
  s.activeSide = 1;
  // An empty key name is a choice of its own and must come back as an entry, not vanish from the
  // map.
  s.keys = {{"Lirovanto.stop", "Ctrl+Alt+X"}, {"Lirovanto.next", ""}};
  s.rightPlugin = "Lirovanto";
  ASSERT_TRUE(s.save(path));
  Settings r = Settings::load(path);
  EXPECT_EQ(r.keys, s.keys);
  EXPECT_EQ(r.leftPlugin, "");
  EXPECT_EQ(r.rightPlugin, "Lirovanto");
  EXPECT_EQ(r.language, "ru");
  EXPECT_EQ(r.panelShrink, 3);
  EXPECT_FALSE(r.keyBar);
  EXPECT_EQ(r.leftFolder, "/tmp");
  EXPECT_EQ(r.rightSort, 4);
  EXPECT_TRUE(r.rightReversed);
  EXPECT_EQ(r.activeSide, 1);
  // One line for each kind of damage: a word where a number belongs, a flag that is neither 0 nor
  // 1, and a line without an equals sign. The last line is valid and lacks spaces around the sign,
  // which shows that reading goes on after the bad ones.
  dir.write("broken.conf", "panel_shrink = lots\nkey_bar = 7\nnonsense\nactive_side=1\n");
  Settings b = Settings::load(dir.path() + "/broken.conf");
  EXPECT_EQ(b.panelShrink, 1) << "the default leaves the status line's row free";
  EXPECT_TRUE(b.keyBar);
  EXPECT_EQ(b.activeSide, 1);
}

// Folder names may hold any byte but '/' and NUL: a line break in one must stay inside its value.
TEST(Settings, AFolderNameCannotAddLines) {
  ScratchFolder dir{"fm"};
  // The first name would set three other settings if its line breaks were written raw. The second
  // holds quotes, backslashes, a literal \x41, CR, LF and #, which must not be taken for syntax or
  // decoded to A. The third would lose its outer spaces to trimming.
  const std::string hostile[] = {
      dir.path() + "/x\nlanguage = ru\nkey_bar = 0\nactive_side = 1",
      dir.path() + "/q\"uo\\te\\x41\r\n# \"",
      dir.path() + "/  spaced  ",
  };
  for (const std::string& folder : hostile) {
    SCOPED_TRACE(folder);
    // Creating the folder proves that the file system accepts the name, so it is one a user could
    // really have.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Settings s;
    s.leftFolder = folder;
    s.rightFolder = folder;
    // The loop uses one file, so from the second name on save has to replace values that are
    // already there.
    const std::string path = dir.path() + "/manager.conf";
    ASSERT_TRUE(s.save(path));
    Settings r = Settings::load(path);
    EXPECT_EQ(r.leftFolder, folder);
    EXPECT_EQ(r.rightFolder, folder);
    // These three settings were left at their defaults, so any other value must have leaked out of
    // the folder name.
    EXPECT_EQ(r.language, "");
    EXPECT_TRUE(r.keyBar);
    EXPECT_EQ(r.activeSide, 0);
  }
  // A file written before values were quoted still reads as it stands.
  dir.write("old.conf", "language = ru\nleft_folder = /tmp/a\\x41 \"b\"\nright_folder = /\n");
  // Without surrounding quotes, backslashes and inner quotes are plain characters: \x41 stays four
  // characters.
  Settings old = Settings::load(dir.path() + "/old.conf");
  EXPECT_EQ(old.language, "ru");
  EXPECT_EQ(old.leftFolder, "/tmp/a\\x41 \"b\"");
  EXPECT_EQ(old.rightFolder, "/");
}

// The user's comments, names the manager does not know (a newer version's, a typo) and key
// lines it could not use stay where they were; a value that did not change stays as written.
TEST(Settings, LinesTheManagerDoesNotOwnStayInTheirPlace) {
  ScratchFolder dir{"fm"};
  const std::string path = dir.path() + "/manager.conf";
  dir.write("manager.conf",
            "# my settings\n"
            "language=ru\n"
            "\n"
            "left_folder = \"/old\"   \n"
            "future_option = 42\n"
            "key.Lirovanto.next = \"Ctrl+Banana\"\n"
            "key.Lirovanto.stop = \"Alt+S\"\n"
            "  # indented comment = with an equals sign\n"
            "left_folder = \"/older\"\n");
  Settings s = Settings::load(path);
  // The name occurs twice in the file, and the last one wins on loading.
  EXPECT_EQ(s.leftFolder, "/older");
  ASSERT_EQ(s.badKeys.size(), 1u);
  // Lines are counted from 1, with comments and blank lines included, so the number matches what
  // an editor shows.
  EXPECT_EQ(s.badKeys[0].line, 6);
  EXPECT_EQ(s.badKeys[0].name, "Ctrl+Banana");
  EXPECT_EQ(s.badKeys[0].action, "Lirovanto.next");
  EXPECT_EQ(s.keys, (std::map<std::string, std::string>{{"Lirovanto.stop", "Alt+S"}}));
  s.leftFolder = "/new";
  ASSERT_TRUE(s.save(path));
  // The changed folder is written at the first left_folder line, and the second one goes; had it
  // stayed, it would win over the new value on the next load. language=ru keeps its missing spaces
  // because its value did not change. Settings the file lacked are added at the end with their
  // defaults.
  EXPECT_EQ(readFile(path),
            "# my settings\n"
            "language=ru\n"
            "\n"
            "left_folder = \"/new\"\n"
            "future_option = 42\n"
            "key.Lirovanto.next = \"Ctrl+Banana\"\n"
            "key.Lirovanto.stop = \"Alt+S\"\n"
            "  # indented comment = with an equals sign\n"
            "panel_shrink = 1\n"
            "key_bar = 1\n"
            "right_folder = \"\"\n"
            "left_sort = 2\n"
            "right_sort = 2\n"
            "left_reversed = 0\n"
            "right_reversed = 0\n"
            "active_side = 0\n"
            "left_plugin = \"\"\n"
            "right_plugin = \"\"\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission bits together with
  // setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "the file keeps its mode";
}

TEST(Settings, LiveInTheUsersOwnConfigFolder) {
  // The values are copied into strings because a later setenv may invalidate the pointer getenv
  // returned. An empty variable and an unset one look the same here, and both are unset again at
  // the end.
  const std::string xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  struct Case {
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    std::string path;
  };
  // An absolute XDG_CONFIG_HOME wins. A relative one is ignored in favour of HOME, and with a
  // missing or relative HOME the home folder from the user database is used.
  const Case cases[] = {
      {"/x", "/h", "/x/lirovanto/manager.conf"},
      {"relative", "/h", "/h/.config/lirovanto/manager.conf"},
      {nullptr, nullptr, std::string(user->pw_dir) + "/.config/lirovanto/manager.conf"},
      {nullptr, "relative", std::string(user->pw_dir) + "/.config/lirovanto/manager.conf"},
  };
  for (const Case& c : cases) {
    c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(defaultSettingsPath(), c.path);
  }
  // The environment belongs to the whole process, so it is put back for the tests that run later.
  // The loop uses EXPECT, which does not return early and skip this.
  xdg.empty() ? ::unsetenv("XDG_CONFIG_HOME") : ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  home.empty() ? ::unsetenv("HOME") : ::setenv("HOME", home.c_str(), 1);
}

TEST(PluginHost, APluginThatFailsToLoadIsNamedAndTheOthersStay) {
  ScratchFolder dir{"fm"};
  ASSERT_EQ(::mkdir((dir.path() + "/Broken").c_str(), 0700), 0);
  // The file has the name a plugin of that folder would have, but its content is plain text, so
  // the dynamic loader rejects it.
  dir.write("Broken/Broken.so", "not a shared object");
  ASSERT_EQ(std::system(("cp -r '" TEST_PLUGINS_DIR "/TestPlugin' '" + dir.path() + "/'").c_str()),
            0);
  PluginHost host;
  std::vector<std::string> errors = host.loadFolder(dir.path(), "en");
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 can only match at the start, so this checks the prefix. The loader's own
  // wording after it differs between systems and is left open.
  EXPECT_EQ(errors[0].rfind("Broken/Broken.so: ", 0), 0u) << errors[0];
  ASSERT_EQ(host.size(), 1u);
  EXPECT_EQ(host.at(0).name(), "TestPlugin");
  EXPECT_STREQ(host.at(0).message(2), "Test panel");
  // An index below or beyond the messages gives an empty string, not null, which EXPECT_STREQ
  // tells apart.
  EXPECT_STREQ(host.at(0).message(-1), "");
  EXPECT_STREQ(host.at(0).message(3), "");
  // A folder that does not exist is reported as one error as well.
  EXPECT_EQ(host.loadFolder(dir.path() + "/missing", "en").size(), 1u);
}

TEST(KeyNames, ReadAsWrittenInTheSettings) {
  struct Case {
    const char* name;
    int key;
    const char* written;  // keyName of the key
  };
  // Letter case and the order of modifiers do not matter when reading, but keyName writes one
  // fixed form, Ctrl before Alt. In "Ctrl++" the last plus is the key itself. Key 0 means not
  // understood: nothing after the modifier, an unknown or repeated modifier, an incomplete name or
  // a letter outside ASCII.
  for (const Case& c : {Case{"Ctrl+Alt+P", KEY_CTRL | KEY_ALT | 'P', "Ctrl+Alt+P"},
                        Case{"alt+ctrl+p", KEY_CTRL | KEY_ALT | 'P', "Ctrl+Alt+P"},
                        Case{"Alt+Left", KEY_ALT | KEY_LEFT, "Alt+Left"},
                        Case{"ALT+PGDN", KEY_ALT | KEY_PGDN, "Alt+PgDn"},
                        Case{"Shift+F12", KEY_SHIFT | KEY_F12, "Shift+F12"},
                        Case{"Ctrl++", KEY_CTRL | '+', "Ctrl++"}, Case{"x", 'x', "x"},
                        Case{"Space", KEY_SPACE, "Space"}, Case{"", 0, ""}, Case{"Ctrl+", 0, ""},
                        Case{"Hyper+P", 0, ""}, Case{"Ctrl+Ctrl+P", 0, ""}, Case{"F13", 0, ""},
                        Case{"Alt+Page", 0, ""}, Case{"Alt+é", 0, ""}}) {
    EXPECT_EQ(parseKeyName(c.name), c.key) << c.name;
    if (c.key != 0) {
      EXPECT_EQ(keyName(c.key), c.written) << c.name;
    }
  }
}

TEST(GlobalKeys, BindDefaultsAndTheUsersChoices) {
  GlobalKeys keys;
  // Choices are filed under the plugin's name and the action's name. stop moves to Alt+S, next is
  // switched off, and prev has a name that cannot be read.
  keys.setChoices({{"P.stop", "Alt+S"}, {"P.next", "none"}, {"P.prev", "Hyper+Q"}});
  const TGlobalKey table[] = {{"play", KEY_CTRL | KEY_ALT | 'P', 1},
                              {"stop", KEY_CTRL | KEY_ALT | 'S', 2},
                              {"next", KEY_ALT | KEY_PGDN, 3},
                              {"prev", KEY_ALT | KEY_PGUP, 4}};
  const TGlobalKeyTable bound{sizeof(TGlobalKeyTable), table, 4, [](int32_t, intptr_t) {}, 7};
  // The result is the number of keys bound: play, stop and prev, but not next.
  EXPECT_EQ(keys.bind("P", &bound), 3);
  struct Case {
    int key;
    int id;  // 0: not bound
  };
  // A key name that is not understood keeps the default key.
  for (const Case& c : {Case{KEY_CTRL | KEY_ALT | 'P', 1}, Case{KEY_ALT | 'S', 2},
                        Case{KEY_CTRL | KEY_ALT | 'S', 0}, Case{KEY_ALT | KEY_PGDN, 0},
                        Case{KEY_ALT | KEY_PGUP, 4}}) {
    const auto action = keys.find(c.key);
    EXPECT_EQ(action ? action->id : 0, c.id) << c.key;
    if (action) {
      EXPECT_EQ(action->param, 7);
    }
  }
  // Another plugin's table gets only the keys still free.
  TGlobalKeyTable other = bound;
  other.Param = 8;
  // The choices made for P do not touch Q, so Q asks for its defaults. P still holds Ctrl+Alt+P
  // and Alt+PgUp, while Ctrl+Alt+S and Alt+PgDn are free because of the user's choices, which
  // makes 2.
  EXPECT_EQ(keys.bind("Q", &other), 2);
  EXPECT_EQ(keys.find(KEY_CTRL | KEY_ALT | 'P')->param, 7);
  EXPECT_EQ(keys.find(KEY_CTRL | KEY_ALT | 'S')->param, 8);
  // Binding a null table takes the plugin's keys away. Q keeps its two, but does not inherit
  // Ctrl+Alt+P, which it was refused earlier; it would have to bind again.
  EXPECT_EQ(keys.bind("P", nullptr), 0);
  EXPECT_FALSE(keys.find(KEY_CTRL | KEY_ALT | 'P'));
  EXPECT_EQ(keys.find(KEY_ALT | KEY_PGDN)->param, 8);
  for (int type : {WTYPE_PANELS, WTYPE_VIEWER, WTYPE_EDITOR})
    EXPECT_TRUE(GlobalKeys::appliesTo(type));
  for (int type : {WTYPE_DIALOG, WTYPE_VMENU, WTYPE_HELP})
    EXPECT_FALSE(GlobalKeys::appliesTo(type));
}

TEST(Locations, MountsOfRealFileSystemsOnly) {
  // proc, sysfs and tmpfs are left out by their type. The mount table writes a space in a path as
  // the octal escape \040, which has to be decoded, and the root mounted twice is listed once.
  std::vector<std::string> m = parseMounts(
      "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/sdb1 /media/my\\040disk vfat rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\nsysfs /sys sysfs rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
  EXPECT_EQ(m, (std::vector<std::string>{"/", "/media/my disk"}));
}

// Ctrl+Enter puts a file name on the command line: the shell must read back exactly that name.
TEST(Paths, ShellQuoteGivesTheShellTheNameAndNothingElse) {
  const std::vector<std::string> names = {"plain-name_1.mp3",
                                          "with space.mp3",
                                          "it's.mp3",
                                          "x';touch pwned;'",
                                          "`id`",
                                          "$(id)",
                                          "a\nb",
                                          "back\\slash",
                                          "tab\there",
                                          "Ünïcode ☂.flac",
                                          "",
                                          "-rf",
                                          "*",
                                          "~user"};
  for (const std::string& name : names) {
    const std::string quoted = shellQuote(name);
    std::string out;
    // popen hands the command to a real shell. printf repeats its format for each argument, so an
    // unquoted "with space.mp3" would print "with|space.mp3|", and the bar also makes a lost or
    // extra character at the end visible. If popen fails, out stays empty and the comparison
    // fails.
    if (FILE* p = ::popen(("printf '%s|' " + quoted).c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    EXPECT_EQ(out, name + "|") << quoted;
  }
  // A name without special characters stays bare, so the command line remains readable.
  EXPECT_EQ(shellQuote("plain.mp3"), "plain.mp3");
  // Nothing can be escaped inside single quotes, so the quoting is closed, a backslashed quote
  // added and the quoting opened again: 'it' then \' then 's'.
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
}

}  // namespace
}  // namespace lv::test
