// TraceTest.cpp: the trace log's settings, record layout, path, hint, failures and threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "TestEnvironment.h"
#include "registry/registry.h"
#include "trace/Caught.h"
#include "trace/Trace.h"

namespace {

// PluginFixtureClock gives 14 December 2008, 16:31:05: in the C locale "12/14/08 16:31:05".
constexpr const char* Time = "12/14/08 16:31:05";
// The id field of a record without an id: 20 spaces and no separator.
const std::string NoId(20, ' ');

// Trace files end each line with CR LF on every platform, so all expected text is put together
// through this helper.
std::string Line(const std::string& Text) { return Text + "\r\n"; }

class TraceTest : public ::testing::Test {
 protected:
  // The log's settings, path and clock outlive a single test, so they are reset first and the
  // fixed clock is set after that. Env is a member and thus already exists when this body runs.
  TraceTest() {
    TraceReset();
    TraceSetClock(&PluginFixtureClock);
  }
  // The destructor's body runs before Env is destroyed, so the log is reset while its environment
  // still exists.
  ~TraceTest() override { TraceReset(); }

  std::string Trace() const { return readFile(Env.TraceFile()); }

  TestEnvironment Env;
};

// Shows how the path grows. An enter writes its header first and then joins the path; a leave
// drops its id from the path before its header is written. So both DoPluginsMenu records show
// \OpenPlugin, and neither OpenPlugin record shows itself.
TEST_F(TraceTest, RecordsOfTheExampleAreWrittenByteForByte) {
  Env.EnableTrace(64);
  TraceLog("OpenFrom: 1, Item: 0", trFunctionEnter, "OpenPlugin", 128);
  TraceLog("", trFunctionEnter, "DoPluginsMenu", 128);
  TraceLog("", trFunctionLeave, "DoPluginsMenu", 128);
  TraceLog("Result: $FFFFFFFF", trFunctionLeave, "OpenPlugin", 128);
  // The threshold is inclusive, so 64 passes a threshold of 64. The severity is padded to three
  // columns, which leaves a trailing space after 64.
  TraceLog("", trFunctionEnter, "GetOpenPluginInfo", 64);
  TraceLog("", trFunctionLeave, "GetOpenPluginInfo", 64);
  EXPECT_EQ(
      Trace(),
      Line(std::string(Time) + "   Function  <-   OpenPlugin             128") +
          Line("  OpenFrom: 1, Item: 0") +
          Line(std::string(Time) + "   Function  <-   DoPluginsMenu          128   \\OpenPlugin") +
          Line(std::string(Time) + "   Function  ->   DoPluginsMenu          128   \\OpenPlugin") +
          Line(std::string(Time) + "   Function  ->   OpenPlugin             128") +
          Line("  Result: $FFFFFFFF") +
          Line(std::string(Time) + "   Function  <-   GetOpenPluginInfo      64 ") +
          Line(std::string(Time) + "   Function  ->   GetOpenPluginInfo      64 "));
}

// Settings changed while the trace runs are followed from the next record on and stored; the
// default file is stored as no name, so it keeps following the environment.
TEST_F(TraceTest, ChangedSettingsAreFollowedAtOnceAndStored) {
  Env.EnableTrace(64);
  TraceLog("before", trInformation, "", 128);
  const TTraceOptions stored = TraceGetOptions();
  EXPECT_TRUE(stored.Enabled);
  EXPECT_EQ(stored.FromSeverity, 64);
  EXPECT_EQ(stored.FileName, Env.TraceFile());

  const std::string other = Env.Path("other.trace");
  // No TraceReset is needed here: TraceSetOptions acts on the running log, unlike a later edit of
  // the registry values. At the new threshold of 200 the 128 record is dropped and the 200 record
  // is written.
  ASSERT_TRUE(TraceSetOptions({true, 200, other}));
  TraceLog("too low now", trInformation, "", 128);
  TraceLog("into the other file", trInformation, "", 200);
  EXPECT_EQ(Trace().find("too low now"), std::string::npos);
  EXPECT_NE(readFile(other).find("into the other file"), std::string::npos);
  const TTraceOptions changed = TraceGetOptions();
  EXPECT_EQ(changed.FromSeverity, 200);
  EXPECT_EQ(changed.FileName, other);

  ASSERT_TRUE(TraceSetOptions({false, 0, TraceDefaultFileName()}));
  // 255 would pass any threshold, so only the Enabled flag can hold this record back.
  TraceLog("switched off", trInformation, "", 255);
  EXPECT_EQ(readFile(other).find("switched off"), std::string::npos);
  lirovanto::registry::Key key;
  ASSERT_EQ(lirovanto::registry::Key::open_for_reading("\\Software\\Far\\Plugins\\Lirovanto", key),
            lirovanto::registry::Status::ok);
  EXPECT_FALSE(key.has_value("TraceFileName"));
  EXPECT_FALSE(TraceGetOptions().Enabled);
}

TEST_F(TraceTest, HeaderFieldsKeepTheirWidths) {
  Env.EnableTrace(0);
  struct Case {
    TTraceType Type;
    std::string Id;
    std::uint8_t Severity;
    std::string Expected;  // the header after the time
  };
  // The type column is 12 wide. With an id, 3 spaces, the id padded to 20 and 3 more spaces
  // follow, so "Id" is followed by 21 spaces. Longer ids are not cut: the 23 characters of the
  // second case push the severity 3 columns right. Without an id the first separator is missing,
  // so the severity stands 3 columns further left. The numbers 7 and 200 come out as Unknown.
  const std::vector<Case> cases = {
      {trInformation, "ExactlyTwentyChars20", 128, "   Information    ExactlyTwentyChars20   128"},
      {trInformation, "TwentyThreeCharactersId", 128,
       "   Information    TwentyThreeCharactersId   128"},
      {trInformation, "", 8, "   Information " + NoId + "   8  "},
      {trInformation, "Id", 255, "   Information    Id                     255"},
      {trHint, "", 128, "   Hint        " + NoId + "   128"},
      {trRaise, "Id", 128, "   Error          Id                     128"},
      {static_cast<TTraceType>(7), "Id", 128, "   Unknown        Id                     128"},
      {static_cast<TTraceType>(200), "Id", 0, "   Unknown        Id                     0  "},
  };
  // Offset at which the next record begins. All cases append to the same file, so each header is
  // cut from the old end of the file up to and including its first CR LF.
  std::size_t written = 0;
  testing::internal::CaptureStdout();  // the hint's line
  for (const Case& c : cases) {
    // trRaise throws only after its record is written, so the exception is swallowed and the
    // header is checked like the others.
    try {
      TraceLog("", c.Type, c.Id, c.Severity);
    } catch (const std::runtime_error&) {
      // trRaise
    }
    const std::string trace = Trace();
    const std::string header = trace.substr(written, trace.find("\r\n", written) + 2 - written);
    EXPECT_EQ(header, Line(Time + c.Expected)) << "id '" << c.Id << "'";
    written = trace.size();
  }
  testing::internal::GetCapturedStdout();
}

TEST_F(TraceTest, TextLineIsTrimmedAndNoHeaderRecordsStandAlone) {
  Env.EnableTrace(0);
  // Trimming takes control bytes as well as blanks and comes before escaping: the trailing \x01
  // disappears instead of showing up as an escape.
  TraceLog("\t  a note with spaces \x01 ", trInformation, "", 128);
  TraceLog("free text", trDebugNoHeader, "", 128);
  // The empty text and the text of blanks together add just one line, which holds only the indent
  // of two spaces.
  TraceLog("", trDebugNoHeader, "", 128);
  TraceLog("   ", trDebugNoHeader, "", 128);
  EXPECT_EQ(Trace(), Line(std::string(Time) + "   Information " + NoId + "   128") +
                         Line("  a note with spaces") + Line("  free text") + Line("  "));
}

// Text from tags and file names reaches the file with its control bytes escaped, so that
// showing the trace in a terminal runs no escape sequence; the file is the user's alone.
TEST_F(TraceTest, ControlBytesAreEscapedAndTheFileIsPrivate) {
  Env.EnableTrace(0);
  // Escapes work byte by byte with upper-case hex digits. Well-formed UTF-8 passes unchanged,
  // except for encoded C1 controls such as C2 9B, while cut, overlong and surrogate sequences are
  // escaped as invalid. Escaped line breaks keep a text on one line. Backslashes stay as they are,
  // so an escape cannot be told from the same characters in the original text.
  const std::pair<std::string, std::string> cases[] = {
      {"title \x1b]2;PWN\x07 end", "title \\x1B]2;PWN\\x07 end"},
      {"tab\tnew\nline\r del\x7f end", "tab\\x09new\\x0Aline\\x0D del\\x7F end"},
      {"C1 \x9b raw, \xc2\x9b encoded", "C1 \\x9B raw, \\xC2\\x9B encoded"},
      {"cut \xc3", "cut \\xC3"},
      {"overlong \xc0\xaf, surrogate \xed\xa0\x80",
       "overlong \\xC0\\xAF, surrogate \\xED\\xA0\\x80"},
      {"Caf\xc3\xa9 \xe2\x80\x94 \\Key\\Path 100%", "Caf\xc3\xa9 \xe2\x80\x94 \\Key\\Path 100%"},
  };
  std::string expected;
  for (const auto& [text, written] : cases) {
    TraceLog(text, trDebugNoHeader, "", 128);
    expected += Line("  " + written);
  }
  EXPECT_EQ(Trace(), expected);
  struct stat info {};
  ASSERT_EQ(::stat(Env.TraceFile().c_str(), &info), 0);
  // The mask strips the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TraceTest, SeverityThresholdFromTheRegistry) {
  struct Case {
    std::optional<std::uint32_t> FromSeverity;  // absent: the default, 65
    std::vector<int> Written;
  };
  // Values above 255 are clamped, while those that are negative as signed numbers give their low
  // byte. 300 shows the difference: its low byte is 44, which would let 64 and higher through, yet
  // only 255 is written.
  const std::vector<Case> cases = {
      {std::nullopt, {65, 128, 254, 255}},
      {64, {64, 65, 128, 254, 255}},
      {0, {0, 32, 64, 65, 128, 254, 255}},
      {300, {255}},
      {0xFFFFFFFFu, {255}},       // -1
      {0xFFFFFFFEu, {254, 255}},  // -2: its low byte
  };
  for (const Case& c : cases) {
    // Each case gets its own environment, hiding the fixture's, and a reset, because the log would
    // otherwise keep the settings it read for the case before.
    TestEnvironment env;
    TraceReset();
    TraceSetClock(&PluginFixtureClock);
    // The values are written one by one instead of through EnableTrace, so that TraceFromSeverity
    // can really be absent.
    env.WriteDword("TraceEnabled", 1);
    env.WriteString("TraceFileName", env.TraceFile());
    if (c.FromSeverity) env.WriteDword("TraceFromSeverity", *c.FromSeverity);
    for (const int severity : {0, 32, 64, 65, 128, 254, 255}) {
      TraceLog("", trInformation, "S" + std::to_string(severity),
               static_cast<std::uint8_t>(severity));
    }
    std::vector<int> written;
    std::vector<int> wanted;  // what TraceWanted promises agrees with what was written
    const std::string trace = readFile(env.TraceFile());
    for (const int severity : {0, 32, 64, 65, 128, 254, 255}) {
      if (trace.find(" S" + std::to_string(severity) + " ") != std::string::npos) {
        written.push_back(severity);
      }
      if (TraceWanted(static_cast<std::uint8_t>(severity))) wanted.push_back(severity);
    }
    EXPECT_EQ(written, c.Written) << "TraceFromSeverity " << c.FromSeverity.value_or(65);
    EXPECT_EQ(wanted, c.Written) << "TraceFromSeverity " << c.FromSeverity.value_or(65);
  }
}

// A leave matches only the last id of the path. On a mismatch its own record is still written, the
// hint follows it, and the path stays as it was, which is why Outer can still be left normally at
// the end. An enter below the threshold is neither written nor added to the path. The hint also
// goes to standard output, hence the capture.
TEST_F(TraceTest, LeaveWithoutItsEnterBringsTheHint) {
  Env.EnableTrace(65);
  const std::string hint = "Previous function return was outside trace system...";
  testing::internal::CaptureStdout();
  TraceLog("", trFunctionLeave, "Orphan", 128);  // empty path
  TraceLog("", trFunctionEnter, "Outer", 128);
  TraceLog("", trFunctionLeave, "Other", 128);     // not the last id
  TraceLog("", trFunctionEnter, "Filtered", 32);   // below the threshold
  TraceLog("", trFunctionLeave, "Filtered", 128);  // so its leave is foreign
  TraceLog("", trFunctionLeave, "Outer", 128);     // still matches
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Hint: " + hint + "\n" + "Hint: " + hint + "\n" + "Hint: " + hint + "\n");
  const std::string t = Time;
  EXPECT_EQ(Trace(),
            Line(t + "   Function  ->   Orphan                 128") +
                Line(t + "   Hint        " + NoId + "   128") + Line("  " + hint) +
                Line(t + "   Function  <-   Outer                  128") +
                Line(t + "   Function  ->   Other                  128   \\Outer") +
                Line(t + "   Hint        " + NoId + "   128   \\Outer") + Line("  " + hint) +
                Line(t + "   Function  ->   Filtered               128   \\Outer") +
                Line(t + "   Hint        " + NoId + "   128   \\Outer") + Line("  " + hint) +
                Line(t + "   Function  ->   Outer                  128"));
}

TEST_F(TraceTest, WithoutTheKeyNothingIsWrittenButThePathIsKept) {
  testing::internal::CaptureStdout();
  TraceLog("", trFunctionEnter, "Outer", 128);
  // 64 is just below the default threshold of 65, which applies without the key too. This id
  // therefore stays off the path, and the Inner record below shows only \Outer.
  TraceLog("", trFunctionEnter, "Filtered", 64);
  TraceLog("visible", trHint, "", 128);  // printed even with the file off
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hint: visible\n");
  EXPECT_FALSE(std::filesystem::exists(TraceDefaultFileName()));
  EXPECT_FALSE(TraceWanted(255));

  // The key appears while the host runs: the next record reads it.
  Env.EnableTrace(65);
  TraceLog("", trFunctionEnter, "Inner", 128);
  EXPECT_EQ(Trace(),
            Line(std::string(Time) + "   Function  <-   Inner                  128   \\Outer"));

  // Read once: later changes wait for the next start.
  Env.WriteDword("TraceEnabled", 0);
  TraceLog("", trFunctionLeave, "Inner", 128);
  EXPECT_NE(Trace().find("Function  ->   Inner"), std::string::npos);
}

TEST_F(TraceTest, AbsentOrWrongTypedValuesCountAsAbsent) {
  struct Case {
    const char* Name;
    // A plain function pointer is enough because the lambdas below capture nothing and get their
    // environment as an argument.
    void (*Setup)(const TestEnvironment&);
    bool Written;
  };
  const std::vector<Case> cases = {
      {"key without TraceEnabled",
       [](const TestEnvironment& e) { e.WriteString("TraceFileName", e.TraceFile()); }, false},
      {"TraceEnabled = 0",
       [](const TestEnvironment& e) {
         e.WriteDword("TraceEnabled", 0);
         e.WriteString("TraceFileName", e.TraceFile());
       },
       false},
      {"TraceEnabled as text",
       [](const TestEnvironment& e) {
         e.WriteString("TraceEnabled", "1");
         e.WriteString("TraceFileName", e.TraceFile());
       },
       false},
      {"TraceFromSeverity as text",
       [](const TestEnvironment& e) {
         // Any number other than 0 switches the trace on, not just 1.
         e.WriteDword("TraceEnabled", 7);
         e.WriteString("TraceFileName", e.TraceFile());
         e.WriteString("TraceFromSeverity", "0");  // stays 65: the 64 record is dropped
       },
       true},
  };
  for (const Case& c : cases) {
    TestEnvironment env;
    TraceReset();
    c.Setup(env);
    // 64 and 128 lie on either side of the default threshold of 65, so Low must be missing in each
    // case, even where the trace is on.
    TraceLog("", trInformation, "Low", 64);
    TraceLog("", trInformation, "High", 128);
    const std::string trace = readFile(env.TraceFile());
    EXPECT_EQ(trace.find("High") != std::string::npos, c.Written) << c.Name;
    EXPECT_EQ(trace.find("Low"), std::string::npos) << c.Name;
  }
}

TEST_F(TraceTest, DefaultFileIsMadeInTheStateFolder) {
  // The second round stores a number where a name is expected, which must lead to the same default
  // file as no value at all. The default path follows the environment of the current round, not
  // the fixture's.
  for (const bool wrongType : {false, true}) {
    TestEnvironment env;
    TraceReset();
    env.WriteDword("TraceEnabled", 1);
    if (wrongType) env.WriteDword("TraceFileName", 5);
    TraceLog("", trInformation, "Id", 128);
    EXPECT_EQ(TraceDefaultFileName(), env.Path("state/lirovanto/Lirovanto.trace"));
    EXPECT_NE(readFile(TraceDefaultFileName()).find("Information    Id"), std::string::npos);
  }
}

TEST_F(TraceTest, UnusableFilesLoseTheRecordAndNothingElse) {
  // Opening a FIFO for writing normally waits for a reader. If the log did that, this test would
  // hang rather than fail.
  ASSERT_EQ(::mkfifo(Env.Path("fifo").c_str(), 0600), 0);
  const std::vector<std::string> names = {
      Env.Folder(),                      // a folder
      Env.Path("missing/folder/trace"),  // a folder that does not exist
      Env.Path("fifo"),                  // a FIFO without a reader: never blocks
  };
  for (const std::string& name : names) {
    // Without the reset the log would keep the file name of the round before and never try this
    // one.
    TraceReset();
    Env.EnableTrace(0, name);
    TraceLog("", trFunctionEnter, "Lost", 128);
    TraceLog("", trFunctionLeave, "Lost", 128);
    EXPECT_TRUE(!std::filesystem::exists(name) || !std::filesystem::is_regular_file(name)) << name;
  }
}

TEST_F(TraceTest, FileNameIsCutTo255Characters) {
  // The 300 letters alone exceed the limit, so the name is cut however long the folder's path is.
  const std::string longName = Env.Path(std::string(300, 'n'));
  const std::string usedName = longName.substr(0, 255);
  Env.EnableTrace(0, longName);
  TraceLog("", trInformation, "Id", 128);
  EXPECT_NE(readFile(usedName).find("Information    Id"), std::string::npos);
}

TEST_F(TraceTest, RaiseWritesTheRecordThenThrows) {
  Env.EnableTrace(0);
  try {
    TraceLog("it broke", trRaise, "Place", 128);
    // FAIL returns from the test, so the check of the file below is reached only after the
    // exception was caught.
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "it broke");
  }
  EXPECT_EQ(Trace(), Line(std::string(Time) + "   Error          Place                  128") +
                         Line("  it broke"));
}

TEST_F(TraceTest, WhatACatchAllCaughtIsNoted) {
  Env.EnableTrace(0);
  try {
    throw std::runtime_error("out of luck");
  } catch (...) {
    // TraceCaught is given only the place, so it has to be called inside the handler, where the
    // current exception can still be examined. A standard exception supplies its what() text,
    // anything else a fixed phrase; the note has no header.
    TraceCaught("PutFiles");
  }
  try {
    throw 42;
  } catch (...) {
    TraceCaught("Compare");
  }
  EXPECT_EQ(Trace(), Line("  PutFiles caught out of luck") +
                         Line("  Compare caught an exception of unknown type"));
}

TEST_F(TraceTest, DebugRecordsAreNeverWritten) {
  // Threshold 0 and severity 255 would let other record types through, so it is the type trDebug
  // alone that drops these.
  Env.EnableTrace(0);
  TraceLog("hidden", trDebug, "Anything", 255);
  TraceLog("", trDebug, "", 255);
  EXPECT_EQ(Trace(), "");
}

TEST_F(TraceTest, ThreadsShareOneFileOfWholeRecords) {
  Env.EnableTrace(0);
  constexpr int Threads = 4;
  constexpr int Records = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    // t is captured by value because the loop changes it while the threads run. Records needs no
    // capture, being a constexpr constant.
    threads.emplace_back([t] {
      for (int i = 0; i < Records; ++i) {
        TraceLog("text " + std::to_string(t), trInformation, "Thread" + std::to_string(t), 128);
      }
    });
  }
  // The file is read only after all threads have ended; a std::thread destroyed without being
  // joined would also end the program.
  for (std::thread& thread : threads) thread.join();
  const std::string trace = Trace();
  // Header and text line are searched as one piece, so a record of thread 0 split by another
  // thread's output would not be counted.
  const std::string record0 =
      Line(std::string(Time) + "   Information    Thread0                128") + Line("  text 0");
  std::size_t count0 = 0;
  for (std::size_t at = trace.find(record0); at != std::string::npos;
       at = trace.find(record0, at + 1)) {
    ++count0;
  }
  EXPECT_EQ(count0, static_cast<std::size_t>(Records));
  // All records are equally long only while thread numbers have one digit, since the number also
  // stands in the unpadded text. With more than 10 threads, "text 10" would be a byte longer and
  // this sum would no longer hold.
  EXPECT_EQ(trace.size(), Threads * record0.size() * Records);
}

TEST(LoopStrTest, RepeatsItsString) {
  struct Case {
    std::string Str;
    int Count;
    std::string Expected;
  };
  // Counts of zero and below give an empty string. The block character takes several bytes in
  // UTF-8 and has to be repeated as a whole.
  for (const Case& c : std::vector<Case>{{"ab", 3, "ababab"},
                                         {"█", 2, "██"},
                                         {"x", 1, "x"},
                                         {"x", 0, ""},
                                         {"x", -5, ""},
                                         {"", 4, ""}}) {
    EXPECT_EQ(LoopStr(c.Str, c.Count), c.Expected) << c.Str << " x " << c.Count;
  }
}

}  // namespace
