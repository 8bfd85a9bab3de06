// regedit_test.cpp: REGEDIT4 export and import: round trips, the escapes, deletions, and
// malformed files that name their line and change nothing.
#include "registry_fixture.h"

#include <string>
#include <vector>

namespace lirovanto::registry::testing {
namespace {

using namespace std::string_literals;

// Stores the pairs in the order given and checks the status of the closing call too, since a write
// can still fail there. With an empty list the key is opened and closed without a value. A failed
// ASSERT leaves this helper, not the test that called it.
void write_strings(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  Key key;
  ASSERT_EQ(Key::open_for_writing(path, key), Status::ok) << key.error();
  for (const auto& [name, text] : values) ASSERT_EQ(key.write_string(name, text), Status::ok);
  ASSERT_EQ(key.close(), Status::ok);
}

TEST_F(RegistryTest, ExportImportRoundTrip) {
  // The first value ends in a backslash, so its escaped form puts two backslashes right before the
  // closing quote; a reader that paired the last one with the quote would run past the end of the
  // string. The other pairs cover line breaks inside a name, an empty text, the empty name,
  // control bytes, bytes that are not valid UTF-8, and letters outside ASCII.
  write_strings("\\Software\\Far\\Plugins\\Lirovanto\\Playlist",
                {{"   0 Path", "/music/a \"b\" c\\"},
                 {"   0 Desc", ""},
                 {"multi\nline\r\nname", "text\nwith\r\nbreaks"},
                 {"", "the default value"},
                 {"ctl", "tab\tesc\x1b bell\x07"},
                 {"bytes", "\xff\xfe invalid \xc3"},
                 {"ünï", "cödé ♫"}});
  // The bracket inside this key name is exported unescaped, so the import has to end a header at
  // the last bracket of the line, not at the first.
  write_strings("\\Software\\Odd]Key\"Name", {{"x", "y"}});
  write_strings("\\Software\\Empty", {});
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing("\\Software\\Far\\Plugins\\Lirovanto", key), Status::ok);
    // The two ends of the 32-bit range; zero shows that the export pads to eight digits.
    ASSERT_EQ(key.write_dword("TraceEnabled", 0xffffffff), Status::ok);
    ASSERT_EQ(key.write_dword("Zero", 0), Status::ok);
  }
  const std::string exported = export_all();
  // The pattern starts with a line break, so the header must stand at the start of a line, and it
  // also fixes the order of the two values and the lower-case hex digits.
  EXPECT_NE(exported.find("\n[HKEY_CURRENT_USER\\Software\\Far\\Plugins\\Lirovanto]\n"
                          "\"TraceEnabled\"=dword:ffffffff\n\"Zero\"=dword:00000000\n"),
            std::string::npos)
      << exported;
  EXPECT_NE(exported.find("\n\"   0 Path\"=\"/music/a \\\"b\\\" c\\\\\"\n"), std::string::npos);
  EXPECT_NE(exported.find("\n\"multi\\nline\\r\\nname\"=\"text\\nwith\\r\\nbreaks\"\n"),
            std::string::npos);
  // The value with the empty name is written as a bare @ instead of a pair of quotes.
  EXPECT_NE(exported.find("\n@=\"the default value\"\n"), std::string::npos);
  EXPECT_NE(exported.find("\n[HKEY_CURRENT_USER\\Software\\Odd]Key\"Name]\n"), std::string::npos);

  // Into an empty registry, then out again: the same text.
  ::setenv("LIROVANTO_REGISTRY", (folder_ / "copy.db").c_str(), 1);
  // The changed variable has to take effect on the next call. If the import still went to the
  // first file, the comparison below would hold without proving anything.
  std::string error;
  ASSERT_EQ(import_text(exported, "backup.reg", error), Status::ok) << error;
  EXPECT_EQ(export_all(), exported);

  // A subtree exports with its own path and nothing above it.
  std::string part;
  // The lookup ignores case and does without the leading backslash, while the header repeats the
  // path as the caller spelled it. Searching with rfind from position 0 is a test for a prefix.
  ASSERT_EQ(export_tree("software\\far\\PLUGINS\\lirovanto\\playlist", part, error), Status::ok);
  EXPECT_EQ(
      part.rfind("REGEDIT4\n\n[HKEY_CURRENT_USER\\software\\far\\PLUGINS\\lirovanto\\playlist]\n",
                 0),
      0u)
      << part;
  EXPECT_EQ(export_tree("\\Missing", part, error), Status::not_found);
}

TEST_F(RegistryTest, ImportSetsAndDeletes) {
  // C lies below the deleted key B, so the import must remove a whole subtree, not one empty key.
  write_strings("\\A\\B\\C", {{"deep", "x"}});
  write_strings("\\A", {{"gone", "x"}, {"kept", "x"}});
  // Tolerated here: a byte order mark, CRLF line ends, a comment, blank lines, a root name in
  // lower case, spaces around the equals sign and before a name, the deletion of a key that does
  // not exist, and a backslash at the end of a header.
  const std::string text =
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "; a comment\r\n"
      "\r\n"
      "[-hkey_current_user\\A\\B]\r\n"
      "[HKEY_CURRENT_USER\\A]\r\n"
      "\"gone\"=-\r\n"
      "\"Number\" = dword:7FFFFFFF \r\n"
      "@=\"default\"\r\n"
      "  \"Spaced\"=\"v\"\r\n"
      "[-HKEY_CURRENT_USER\\Never\\Was]\r\n"
      "[HKEY_CURRENT_USER\\New\\Key\\]\r\n";
  std::string error;
  ASSERT_EQ(import_text(text, "in.reg", error), Status::ok) << error;
  // Values sort without regard to case: kept comes before Number, where byte order would put the
  // capital N first. New appears because creating New\Key also creates its parent.
  EXPECT_EQ(export_all(),
            "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n"
            "[HKEY_CURRENT_USER\\A]\n@=\"default\"\n\"kept\"=\"x\"\n\"Number\"=dword:7fffffff\n"
            "\"Spaced\"=\"v\"\n\n"
            "[HKEY_CURRENT_USER\\New]\n\n[HKEY_CURRENT_USER\\New\\Key]\n\n");
}

// The line counts from 1 and is the one the error message must name. The text is a std::string
// because one case holds a NUL byte, at which a C string would end.
struct Malformed {
  const char* label;
  std::string text;
  int line;
};

TEST_F(RegistryTest, MalformedImportNamesTheLineAndChangesNothing) {
  write_strings("\\A", {{"v", "before"}});
  const std::string before = export_all();
  const std::string head = "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n";
  const std::vector<Malformed> cases = {
      {"no signature", "[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\"\n", 1},
      {"other signature", "Windows Registry Editor Version 5.00\n", 1},
      {"value before any key", "REGEDIT4\n\"v\"=\"x\"\n", 2},
      {"unclosed quote", head + "\"v\"=\"x\n", 3},
      {"unknown escape", head + "\"v\"=\"a\\qb\"\n", 3},
      {"dword too long", head + "\"v\"=dword:123456789\n", 3},
      {"dword not hex", head + "\"v\"=dword:12g4\n", 3},
      {"empty dword", head + "\"v\"=dword:\n", 3},
      {"unsupported type", head + "\"v\"=hex:01,02\n", 3},
      {"text after the value", head + "\"v\"=\"x\" y\n", 3},
      {"no equals sign", head + "\"v\" \"x\"\n", 3},
      {"stray line", head + "v=x\n", 3},
      {"NUL byte", head + "\"v\"=\"a"s + '\0' + "b\"\n", 3},
      {"other root", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", 2},
      {"header without bracket", "REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2},
      {"empty key name", "REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n", 2},
      {"deleting the root", "REGEDIT4\n[-HKEY_CURRENT_USER]\n", 2},
      {"value under a deletion", "REGEDIT4\n[-HKEY_CURRENT_USER\\A]\n\"v\"=\"x\"\n", 3},
      // Valid changes come first; the error at the end must keep them from being applied.
      {"error after valid lines",
       head + "\"v\"=\"changed\"\n[-HKEY_CURRENT_USER\\A]\n[HKEY_CURRENT_USER\\B]\n\"w\"=\"x\"\n"
              "\"broken\n",
       7},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(import_text(c.text, "bad.reg", error), Status::failed) << c.label;
    // The message must begin with the source name and the line, as in "bad.reg:3: ".
    EXPECT_EQ(error.rfind("bad.reg:" + std::to_string(c.line) + ": ", 0), 0u)
        << c.label << ": " << error;
    EXPECT_EQ(export_all(), before) << c.label;
  }
  std::string error;
  // An empty text has no line to blame, so the check asks for the source name alone.
  EXPECT_EQ(import_text("", "empty.reg", error), Status::failed);
  EXPECT_NE(error.find("empty.reg"), std::string::npos) << error;
}

}  // namespace
}  // namespace lirovanto::registry::testing
