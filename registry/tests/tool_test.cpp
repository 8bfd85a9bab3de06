// tool_test.cpp: lirovanto-reg as a user runs it: its commands, its output and exit codes.
#include "registry_fixture.h"

#include <string>
#include <vector>

#include "testsupport/Programs.h"

namespace lirovanto::registry::testing {
namespace {

using ToolRun = lirovanto::testsupport::ProgramRun;

// Runs the tool with `args`, `input` on its standard input.
ToolRun run_tool(const std::vector<std::string>& args, const std::string& input = "") {
  // The arguments stay separate elements, so tests can pass spaces, quotes and control bytes
  // without shell quoting. The tool finds the test's registry through LIROVANTO_REGISTRY, which
  // the fixture sets in the environment.
  std::vector<std::string> argv{LIROVANTO_REG_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return lirovanto::testsupport::runCapturing(argv, input);
}

// Without a root name, so the tests also show that the tool accepts a bare path and prints the
// root by itself.
constexpr const char* key = "\\Software\\Far\\Plugins\\Lirovanto";

TEST_F(RegistryTest, ToolEditsShowsExportsAndImports) {
  EXPECT_EQ(run_tool({"set", key, "TraceEnabled", "dword", "1"}).code, 0);
  EXPECT_EQ(run_tool({"set", "HKCU\\Software\\Far\\Plugins\\Lirovanto", "TraceFileName", "REG_SZ",
                      "/tmp/trace \"1\"\x1b"})
                .code,
            0);
  // A negative number wraps to its unsigned form: -1 is listed below as 4294967295.
  EXPECT_EQ(run_tool({"set", key, "TraceFromSeverity", "dword", "-1"}).code, 0);
  // A leading zero does not mean octal: 010 is stored as ten, not eight.
  EXPECT_EQ(run_tool({"set", key, "Decimal", "dword", "010"}).code, 0);
  EXPECT_EQ(run_tool({"set", key, "Hex", "dword", "0x1F"}).code, 0);
  EXPECT_EQ(run_tool({"set", std::string(key) + "\\Playlist", "   0 Path", "string", "/m/"}).code,
            0);
  ToolRun shown = run_tool({"show", key});
  EXPECT_EQ(shown.code, 0) << shown.err;
  // The longest name, TraceFromSeverity, takes 19 characters with its quotes. The column is that
  // wide plus two spaces, so the 9 characters of "Decimal" are followed by 12 spaces. The escape
  // character appears as \x1b with a single backslash, while the quotes in the text each get one
  // of their own.
  EXPECT_EQ(shown.out,
            "HKEY_CURRENT_USER\\Software\\Far\\Plugins\\Lirovanto\n"
            "  \"Decimal\"            REG_DWORD  0x0000000a (10)\n"
            "  \"Hex\"                REG_DWORD  0x0000001f (31)\n"
            "  \"TraceEnabled\"       REG_DWORD  0x00000001 (1)\n"
            "  \"TraceFileName\"      REG_SZ     \"/tmp/trace \\\"1\\\"\\x1b\"\n"
            "  \"TraceFromSeverity\"  REG_DWORD  0xffffffff (4294967295)\n"
            "  [Playlist]\n");

  const std::string backup = (folder_ / "backup.reg").string();
  ASSERT_EQ(run_tool({"export", key, backup}).code, 0);
  ASSERT_EQ(run_tool({"export", key, backup}).code, 0) << "replaces the file";
  const ToolRun toFolder = run_tool({"export", key, folder_.string()});
  EXPECT_EQ(toFolder.code, 1);
  EXPECT_NE(toFolder.err.find("cannot write"), std::string::npos) << toFolder.err;
  // A folder where other users could swap the file before it is in place is refused.
  const std::filesystem::path shared = folder_ / "shared";
  std::filesystem::create_directory(shared);
  // Everyone may write here and no sticky bit is set, so another user could rename or replace
  // files in it.
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  const ToolRun toShared = run_tool({"export", key, (shared / "backup.reg").string()});
  EXPECT_EQ(toShared.code, 1);
  EXPECT_NE(toShared.err.find("other users can replace files in its folder"), std::string::npos)
      << toShared.err;
  EXPECT_TRUE(std::filesystem::is_empty(shared));
  // The dot at the end of the pattern keeps backup.reg itself from matching; it is meant for names
  // with something added after it.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().filename().string().find("backup.reg."), std::string::npos)
        << "a temporary file stayed behind";
  }
  // Value names match without regard to case, so the second deletion, spelled as the value was
  // stored, finds nothing.
  EXPECT_EQ(run_tool({"delete", key, "traceenabled"}).code, 0);
  EXPECT_EQ(run_tool({"delete", key, "TraceEnabled"}).code, 1) << "already gone";
  EXPECT_EQ(run_tool({"delete-key", "\\Software\\Far"}).code, 0);
  EXPECT_EQ(run_tool({"show", key}).code, 1);
  // The backup was written after the values were listed and before anything was deleted, so
  // importing it must bring back the same listing.
  const ToolRun imported = run_tool({"import", backup});
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(run_tool({"show", key}).out, shown.out);
  EXPECT_EQ(run_tool({"export", key}).out, readFile(backup));

  // A dword with fewer than eight digits is accepted: a is ten.
  const ToolRun piped =
      run_tool({"import", "-"}, "REGEDIT4\n[HKEY_CURRENT_USER\\P]\n\"n\"=dword:a\n");
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(run_tool({"show", "\\P"}).out,
            "HKEY_CURRENT_USER\\P\n  \"n\"  REG_DWORD  0x0000000a (10)\n");
  EXPECT_EQ(run_tool({"path"}).out, file_ + "\n");
}

// Stored bytes and arguments reach the terminal escaped: a title change (OSC), a bell, a lone
// C1 byte and the same control as UTF-8, beside letters whose UTF-8 holds such byte values.
TEST_F(RegistryTest, ToolShowsControlBytesEscaped) {
  // The letter ě is the bytes C4 9B in UTF-8, so its second byte equals the lone control byte
  // tested before it. Escaping byte by byte would break the letter; the text has to be read as
  // UTF-8.
  const std::string hostile = "\x1b]2;PWN\x07|\x9b|\xc2\x9b|ě|й";
  const std::string escaped = "\\x1b]2;PWN\\x07|\\x9b|\\xc2\\x9b|ě|й";
  // The hostile name sits below a plain key, so that it is shown once as a subkey in a listing and
  // once as part of the path in the first line.
  const std::string sub = "\\K\\Sub" + hostile;
  ASSERT_EQ(run_tool({"set", sub, "v" + hostile, "string", hostile}).code, 0);
  EXPECT_EQ(run_tool({"show", "\\K"}).out, "HKEY_CURRENT_USER\\K\n  [Sub" + escaped + "]\n");
  EXPECT_EQ(run_tool({"show", sub}).out, "HKEY_CURRENT_USER\\K\\Sub" + escaped + "\n  \"v" +
                                             escaped + "\"  REG_SZ     \"" + escaped + "\"\n");
  // The hostile text comes in as a missing key, a value name, a number, a type, a file name and a
  // command, so that it passes through different error messages.
  const std::vector<std::vector<std::string>> failing = {
      {"show", "\\Missing" + hostile},          {"delete", sub, hostile},
      {"set", sub, "n", "dword", hostile},      {"set", sub, "n", hostile, "1"},
      {"import", (folder_ / hostile).string()}, {hostile},
  };
  for (const auto& args : failing) {
    const ToolRun run = run_tool(args);
    SCOPED_TRACE(run.err);
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.err.find(escaped), std::string::npos);
    // The lone byte is searched for between its bars, because by itself it would also match inside
    // the letter ě, which must stay as it is.
    for (const char* raw : {"\x1b", "\x07", "|\x9b|", "\xc2\x9b"}) {
      EXPECT_EQ(run.err.find(raw), std::string::npos);
    }
  }
}

TEST_F(RegistryTest, ToolReportsErrorsWithExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;  // part of the error text
  };
  const std::string bad = (folder_ / "bad.reg").string();
  // The third line is valid and the fourth has an unsupported type, so a tool that applied lines
  // as it read them would leave key \A behind.
  ASSERT_TRUE(lirovanto::testsupport::writeFile(
      bad, "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\"\n\"w\"=hex:00\n"));
  // Code 2 stands for commands refused for their form, such as a number one above the 32-bit
  // limit. Code 1 stands for well-formed commands that failed, among them the path with an empty
  // key name, which the registry rejects and not the argument check.
  const std::vector<Case> cases = {
      {{}, 2, "no command"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"set", key, "N", "dword"}, 2, "wrong number of arguments"},
      {{"set", key, "N", "dword", "4294967296"}, 2, "not a 32-bit number"},
      {{"set", key, "N", "dword", "12abc"}, 2, "not a 32-bit number"},
      {{"set", key, "N", "qword", "1"}, 2, "unknown type"},
      {{"set", "\\A\\\\B", "N", "string", "x"}, 1, "empty key name"},
      {{"show", "\\Missing"}, 1, "no key"},
      {{"delete-key", "\\"}, 1, "root"},
      {{"import", bad}, 1, "bad.reg:4:"},
      {{"import", (folder_ / "absent.reg").string()}, 1, "cannot read"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.code, c.code) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A status of 1 means that the key does not exist; 0 would mean that the valid line had been
  // applied.
  EXPECT_EQ(run_tool({"show", "\\A"}).code, 1) << "the malformed import changed nothing";
}

}  // namespace
}  // namespace lirovanto::registry::testing
