// MessagesTest.cpp: message texts, the version placeholders and ConAnsiToOem.
#include <atomic>

#include "PluginFixture.h"
#include "Plural.h"
#include "plugin/core/FmodLibrary.h"
#include "plugin/core/Messages.h"
#include "plugin/core/StartupInfo.h"

namespace {

// A sound library that answers only the version query.
std::atomic<FMOD_RESULT> VersionResult{FMOD_OK};
// FMOD's table holds plain function pointers, which carry no context, so the fake's answer and its
// counter live at namespace scope.
std::atomic<uint32_t> VersionNumber{0};
std::atomic<int> VersionQueries{0};

// The query is counted before the result is looked at, so failing ones count too. On failure the
// caller's version is left unwritten.
FMOD_RESULT FakeGetVersion(FMOD_SYSTEM* /*system*/, uint32_t* version) {
  ++VersionQueries;
  if (VersionResult != FMOD_OK) return VersionResult;
  *version = VersionNumber;
  return FMOD_OK;
}

// The messages need the host's services but no running player: the service table is taken
// without SetStartupInfo, and the sound library is the test's own.
class MessagesTest : public PluginFixture {
 protected:
  // Passing false keeps both SetStartupInfo and the closing ExitFAR from running. The table is
  // assigned by hand because GetMsg needs it, and the sound library is dropped because its state
  // is process-wide and an earlier test may have left one installed.
  MessagesTest() : PluginFixture(false) {
    StartupInfo = Host.Info();
    FmodUninstall();
  }
  ~MessagesTest() override { FmodUninstall(); }

  void InstallVersion(FMOD_RESULT Result, uint32_t Number) {
    // The braces clear the table, so the entries not set here are null; calls to those answer
    // FMOD_ERR_PLUGIN_MISSING. The result and number may be set after the install, as the fake
    // reads them only when called.
    FMOD_API api{};
    api.FMOD_System_GetVersion = &FakeGetVersion;
    FmodInstall(api);
    VersionResult = Result;
    VersionNumber = Number;
  }
};

TEST_F(MessagesTest, PlaceholdersAreFilledInAnyCaseEveryTime) {
  struct Case {
    std::string Text;
    FMOD_RESULT Result;
    uint32_t Version;
    std::string Expected;
  };
  // The upper 16 bits of the version print in decimal and the two lower bytes as two hex digits
  // each: 0x00041A0B gives 4, 1A and 0B, while 0x00100000 gives 16.00.00. A placeholder takes
  // exactly one '$' on each side, so doubled signs leave one over, and a name without its closing
  // '$' stays as written.
  const std::vector<Case> cases = {
      {"$LIROVANTO_VER$", FMOD_OK, 0, "0.46"},
      {"v$lirovanto_ver$ and v$Lirovanto_Ver$", FMOD_OK, 0, "v0.46 and v0.46"},
      {"$$LIROVANTO_VER$$", FMOD_OK, 0, "$0.46$"},
      {"$FMODEX_VER$", FMOD_OK, 0x00041A0Bu, "4.1A.0B"},
      {"$FMODEX_VER$", FMOD_OK, 0x00042203u, "4.22.03"},
      {"$fmodex_ver$", FMOD_OK, 0x00100000u, "16.00.00"},
      {"$FMODEX_VER$", FMOD_OK, 0xFFFFFFFFu, "65535.FF.FF"},
      {"$FmodEx_Ver$$FMODEX_VER$", FMOD_OK, 0x00010203u, "1.02.031.02.03"},
      {"[$FMODEX_VER$]", FMOD_ERR_INVALID_HANDLE, 0x00041A0Bu, "[FMODEx error]"},
      {"$LIROVANTO_VER", FMOD_OK, 0, "$LIROVANTO_VER"},
      {"", FMOD_OK, 0, ""},
  };
  for (const Case& c : cases) {
    InstallVersion(c.Result, c.Version);
    EXPECT_EQ(MsgTrans(c.Text), c.Expected) << c.Text;
  }
  // The version is asked for on every call, whether or not the text needs it.
  VersionQueries = 0;
  MsgTrans("no placeholder");
  MsgTrans("no placeholder");
  EXPECT_EQ(VersionQueries, 2);
}

TEST_F(MessagesTest, WithoutASoundLibraryTheVersionReadsAsAnError) {
  FmodUninstall();
  // An absent library reads the same as a failed version query, so a message text never depends on
  // FMOD being there.
  EXPECT_EQ(MsgTrans("$FMODEX_VER$"), "FMODEx error");
}

TEST_F(MessagesTest, CallsWithoutASoundLibraryFailAndTouchNothing) {
  InstallVersion(FMOD_OK, 0x00041A0Bu);  // only the version query is installed
  // The address is only a marker and is never followed. It shows that a failing call leaves the
  // output argument alone, as do the odd values 7 and 77 below.
  FMOD_SYSTEM* system = reinterpret_cast<FMOD_SYSTEM*>(0x1);
  EXPECT_EQ(Fmod().FMOD_System_Create(&system), FMOD_ERR_PLUGIN_MISSING);
  EXPECT_EQ(system, reinterpret_cast<FMOD_SYSTEM*>(0x1));
  FMOD_BOOL playing = 7;
  EXPECT_EQ(Fmod().FMOD_Channel_IsPlaying(nullptr, &playing), FMOD_ERR_PLUGIN_MISSING);
  EXPECT_EQ(playing, 7);

  FmodUninstall();
  uint32_t version = 77;
  // The table can still be called after the uninstall: callers get an error code and need not test
  // the entry for null.
  EXPECT_EQ(Fmod().FMOD_System_GetVersion(nullptr, &version), FMOD_ERR_PLUGIN_MISSING);
  EXPECT_EQ(version, 77u);
}

TEST_F(MessagesTest, GetMsgNeverGivesNull) {
  EXPECT_STREQ(GetMsg(MsgShortTitle), "Lirovanto");
  EXPECT_STREQ(GetMsg(MsgErrEmptyPlaylist), "The playlist is empty");
  Host.SetMessages({"only one"});
  // The list now has one text, so this number lies past its end. The caller gets an empty string
  // it can use without a null check.
  EXPECT_STREQ(GetMsg(MsgPanelTitle), "");
  EXPECT_STREQ(GetMsg(static_cast<TFarMsg>(1000)), "");
  // GetMsg passes the text as it is: no placeholder is filled.
  Host.SetMessages({"$LIROVANTO_VER$"});
  EXPECT_STREQ(GetMsg(MsgLongTitle), "$LIROVANTO_VER$");
}

TEST_F(MessagesTest, GetMsgNewCopiesTheFilledText) {
  const auto copy = GetMsgNew(MsgAboutText);
  ASSERT_NE(copy, nullptr);
  // The constructor left no library installed, so the sound version turns into the error text
  // while the plugin's own version is filled in.
  EXPECT_STREQ(copy.get(), "Lirovanto 0.46, sound FMODEx error");
  Host.SetMessages({""});
  // Unlike GetMsg, an empty text gives null here, and so does a missing number, so callers must
  // test the result before using it.
  EXPECT_EQ(GetMsgNew(MsgLongTitle), nullptr);
  EXPECT_EQ(GetMsgNew(MsgAbout), nullptr);  // a number the file lacks
}

TEST(ConAnsiToOemTest, KeepsTheLengthAndReplacesInvalidBytes) {
  struct Case {
    std::string Source;
    std::string Expected;
  };
  // Each byte outside valid UTF-8 becomes one '?', which keeps the length. The sequence F4 90 80
  // 80 would be U+110000, above the limit U+10FFFF, and gives four marks; ED A0 80 encodes a
  // surrogate and gives three. A cut sequence loses only its own bytes: the space after E2 82
  // survives. The text with a nul needs its length of 8 spelled out, or the string would end at
  // the nul.
  const std::vector<Case> cases = {
      {"", ""},
      {"Plain ASCII, 100%", "Plain ASCII, 100%"},
      {"Ария — «Штиль»", "Ария — «Штиль»"},
      {"emoji \xF0\x9F\x8E\xB5", "emoji \xF0\x9F\x8E\xB5"},
      {"Latin-1 caf\xE9!", "Latin-1 caf?!"},
      {"cut \xD0", "cut ?"},
      {"\xC0\xAF overlong", "?? overlong"},
      {"\xED\xA0\x80 surrogate", "??? surrogate"},
      {"\xF4\x90\x80\x80 too high", "???? too high"},
      {"\x80\xBF stray", "?? stray"},
      {"\xE2\x82 short \xE2\x82\xAC", "?? short \xE2\x82\xAC"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const Case& c : cases) {
    const std::string result = ConAnsiToOem(c.Source);
    EXPECT_EQ(result.size(), c.Source.size());
    EXPECT_EQ(result, c.Expected) << c.Source;
  }
}

TEST(PluralFormTest, ChoosesTheFormOfTheCountTheWayTheLanguageCounts) {
  const std::string_view english = "entry|entries";
  const std::string_view russian = "запись|записи|записей";
  struct Case {
    std::uint64_t Count;
    const char* English;
    const char* Russian;
  };
  // The number of forms picks the rule. With two, only 1 takes the first form, so 21 and 1001 give
  // "entries". With three, the last digits decide: 21 and 1001 take the first form and 22 the
  // second, but 11 to 14 take the third, as does 111, which ends in 11.
  const std::vector<Case> cases = {
      {0, "entries", "записей"},  {1, "entry", "запись"},      {2, "entries", "записи"},
      {4, "entries", "записи"},   {5, "entries", "записей"},   {11, "entries", "записей"},
      {12, "entries", "записей"}, {14, "entries", "записей"},  {21, "entries", "запись"},
      {22, "entries", "записи"},  {111, "entries", "записей"}, {1001, "entries", "запись"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lirovanto::text::pluralForm(english, c.Count), c.English) << c.Count;
    EXPECT_EQ(lirovanto::text::pluralForm(russian, c.Count), c.Russian) << c.Count;
  }
  // A single form has nothing to choose from and is returned for a count of 7 too.
  EXPECT_EQ(lirovanto::text::pluralForm("only", 7), "only");
}

}  // namespace

// Counts read right in both languages: two forms by the English rule, three by the Russian.
TEST(PluralTextTest, GroupsTakeTheFormOfTheCount) {
  const std::string english = "%1 {file was|files were} left out";
  // Both groups are resolved from the same count, each by its own forms: 2 gives "Пропущены" and
  // "файла". The %1 stays in the result, so putting the number in is left to the caller.
  const std::string russian = "{Пропущен|Пропущены|Пропущено} %1 {файл|файла|файлов}";
  const struct {
    std::uint64_t Count;
    const char* English;
    const char* Russian;
  } cases[] = {
      {0, "%1 files were left out", "Пропущено %1 файлов"},
      {1, "%1 file was left out", "Пропущен %1 файл"},
      {2, "%1 files were left out", "Пропущены %1 файла"},
      {4, "%1 files were left out", "Пропущены %1 файла"},
      {5, "%1 files were left out", "Пропущено %1 файлов"},
      {11, "%1 files were left out", "Пропущено %1 файлов"},
      {12, "%1 files were left out", "Пропущено %1 файлов"},
      {21, "%1 files were left out", "Пропущен %1 файл"},
      {22, "%1 files were left out", "Пропущены %1 файла"},
      {111, "%1 files were left out", "Пропущено %1 файлов"},
      {1001, "%1 files were left out", "Пропущен %1 файл"},
  };
  for (const auto& c : cases) {
    // Adds the count to a failure message of either check below.
    SCOPED_TRACE(c.Count);
    EXPECT_EQ(lirovanto::text::withPlural(english, c.Count), c.English);
    EXPECT_EQ(lirovanto::text::withPlural(russian, c.Count), c.Russian);
  }
  // A brace that is not closed stays as it is.
  EXPECT_EQ(lirovanto::text::withPlural("{a|b} {open", 1), "a {open");
}
