// key_test.cpp: the Key API: round trips, types, names, case, transactions and snapshots.
#include "registry_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lirovanto::registry::testing {
namespace {

using namespace std::string_literals;

// A path four levels deep, of which the tests create no part beforehand, so a writing open has to
// create the missing ancestors too. Tests that write in an inner block without calling close()
// rely on the key's destructor to commit, and what they read afterwards comes from a newly opened
// key.
constexpr const char* key_path = "\\Software\\Far\\Plugins\\Lirovanto";

struct StringCase {
  const char* label;
  std::string name;
  std::string value;
};

TEST_F(RegistryTest, ValuesRoundTripExactly) {
  // The names must stay distinct after ASCII case folding, and must not collide with the
  // "N<number>" names below, or a later write would replace an earlier value and the final count
  // would fall short. The empty name is an ordinary entry here.
  const std::vector<StringCase> strings = {
      {"empty string", "Empty", ""},
      {"ascii", "   0 Path", "/home/user/Music/"},
      {"non-ascii utf-8", "Desc", "Ärzte – Schrei nach Liebe ♫ 日本"},
      {"invalid utf-8", "Bytes", "\xff\xfe\xc3(\x80"},
      {"quotes and backslashes", "Quote\"d\\name", "say \"hi\" \\ C:\\dir\\"},
      {"control characters", "Ctl\x01\x1b[31m\t", "line\r\nnext\x1b]0;x\x07"},
      {"empty name", "", "default value"},
      {"invalid utf-8 name", "\xc0\xaf", "x"},
      {"long", "Long", std::string(200000, 'x')},
  };
  // The edges of the signed and unsigned 32-bit ranges: 0x80000000 and 0xffffffff would come back
  // changed if a number were narrowed to a signed 32-bit value or clamped on its way through
  // SQLite's 64-bit integers.
  const std::vector<std::uint32_t> numbers = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu};
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing(key_path, key), Status::ok) << key.error();
    for (const auto& c : strings)
      ASSERT_EQ(key.write_string(c.name, c.value), Status::ok) << c.label;
    for (const auto n : numbers) {
      ASSERT_EQ(key.write_dword("N" + std::to_string(n), n), Status::ok) << key.error();
    }
    // Closed explicitly because the destructor cannot return a Status, so a failed commit would
    // otherwise show up later as missing values.
    ASSERT_EQ(key.close(), Status::ok) << key.error();
  }
  Key key;
  ASSERT_EQ(Key::open_for_reading(key_path, key), Status::ok) << key.error();
  for (const auto& c : strings) {
    // Filled beforehand so that the empty-string case proves the output is really overwritten; an
    // empty `out` would pass even if nothing were stored in it. The 12345 below does the same for
    // the numbers.
    std::string out = "garbage";
    EXPECT_TRUE(key.has_value(c.name)) << c.label;
    ASSERT_EQ(key.read_string(c.name, out), Status::ok) << c.label << ": " << key.error();
    EXPECT_EQ(out, c.value) << c.label;
  }
  for (const auto n : numbers) {
    std::uint32_t out = 12345;
    ASSERT_EQ(key.read_dword("N" + std::to_string(n), out), Status::ok);
    EXPECT_EQ(out, n);
  }
  std::vector<Value> listed;
  ASSERT_EQ(key.list_values(listed), Status::ok);
  // 9 strings and 5 numbers must list as 14 values; fewer would mean that two names were merged.
  EXPECT_EQ(listed.size(), strings.size() + numbers.size());
}

TEST_F(RegistryTest, OddKeyNamesRoundTrip) {
  const std::vector<std::string> names = {"quote\"d", "ctl\x01\x7f", "\xff\xfe", "Ä", "ä", "a]b"};
  for (const auto& name : names) {
    Key key;
    // The key is committed at the end of each pass, which frees this thread to open the next one
    // for writing.
    ASSERT_EQ(Key::open_for_writing("\\Odd\\" + name, key), Status::ok) << key.error();
    ASSERT_EQ(key.write_string("v", name), Status::ok);
  }
  Key parent;
  ASSERT_EQ(Key::open_for_reading("\\Odd", parent), Status::ok);
  std::vector<std::string> subkeys;
  ASSERT_EQ(parent.list_subkeys(subkeys), Status::ok);
  EXPECT_EQ(subkeys.size(), names.size()) << "non-ASCII letters are not case-folded";
  for (const auto& name : names) {
    Key key;
    // The trailing backslash is deliberate: it must be accepted and name the same key as the path
    // without it.
    ASSERT_EQ(Key::open_for_reading("\\Odd\\" + name + "\\", key), Status::ok) << key.error();
    std::string out;
    ASSERT_EQ(key.read_string("v", out), Status::ok);
    EXPECT_EQ(out, name);
  }
}

TEST_F(RegistryTest, TypeMismatchIsTellableFromAbsence) {
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing(key_path, key), Status::ok);
    ASSERT_EQ(key.write_string("Text", "42"), Status::ok);
    ASSERT_EQ(key.write_dword("Number", 42), Status::ok);
  }
  // The reading pass has to come first. The writing pass turns "Text" into a number, after which
  // reading it as a number would no longer give wrong_type.
  for (const bool writing : {false, true}) {
    Key key;
    ASSERT_EQ(writing ? Key::open_for_writing(key_path, key) : Key::open_for_reading(key_path, key),
              Status::ok);
    std::string text = "untouched";
    std::uint32_t number = 7;
    EXPECT_EQ(key.read_string("Number", text), Status::wrong_type);
    EXPECT_EQ(key.read_dword("Text", number), Status::wrong_type);
    EXPECT_EQ(key.read_string("Missing", text), Status::not_found);
    EXPECT_EQ(key.read_dword("Missing", number), Status::not_found);
    EXPECT_FALSE(key.has_value("Missing"));
    EXPECT_EQ(key.find_value("Missing"), Status::not_found);
    EXPECT_EQ(key.find_value("Number"), Status::ok);
    EXPECT_EQ(key.find_value("Text"), Status::ok);
    // Both outputs have been through a wrong_type and a not_found by now, and neither result may
    // touch them.
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(number, 7u);
    // A value can change its type by being written again.
    if (writing) {
      ASSERT_EQ(key.write_dword("Text", 1), Status::ok);
      EXPECT_EQ(key.read_dword("Text", number), Status::ok);
      EXPECT_EQ(number, 1u);
    }
  }
}

TEST_F(RegistryTest, NamesIgnoreAsciiCaseAndKeepTheirFirstCase) {
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing("\\Software\\Far", key), Status::ok);
    ASSERT_EQ(key.write_dword("TraceEnabled", 1), Status::ok);
  }
  {
    Key key;
    // Both path and value name differ from the first block in ASCII case alone, so this must reach
    // the existing key and overwrite its value instead of adding a second one.
    ASSERT_EQ(Key::open_for_writing("\\SOFTWARE\\far", key), Status::ok);
    ASSERT_EQ(key.write_dword("TRACEENABLED", 2), Status::ok);
    ASSERT_EQ(key.write_string("Straße", "a"), Status::ok);
    ASSERT_EQ(key.write_string("STRASSE", "b"), Status::ok);
    ASSERT_EQ(key.write_string("ÄB", "upper"), Status::ok);
    ASSERT_EQ(key.write_string("äb", "lower"), Status::ok);
  }
  Key key;
  // Also checks that the leading backslash of a path may be left out.
  ASSERT_EQ(Key::open_for_reading("software\\FAR", key), Status::ok);
  std::uint32_t number = 0;
  ASSERT_EQ(key.read_dword("traceenabled", number), Status::ok);
  EXPECT_EQ(number, 2u);
  std::string text;
  ASSERT_EQ(key.read_string("äb", text), Status::ok);
  EXPECT_EQ(text, "lower");
  std::vector<Value> values;
  ASSERT_EQ(key.list_values(values), Status::ok);
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.name);
  // The order is that of the folded names compared as bytes. "strasse" precedes "straße" because
  // 's' (0x73) is below the first byte of 'ß' (0xC3), and "ÄB" precedes "äb" because their second
  // bytes are 0x84 and 0xA4. "TraceEnabled" keeps the spelling of its first write although the
  // second used capitals.
  EXPECT_EQ(names, (std::vector<std::string>{"STRASSE", "Straße", "TraceEnabled", "ÄB", "äb"}));
  Key root;
  ASSERT_EQ(Key::open_for_reading("\\", root), Status::ok);
  std::vector<std::string> subkeys;
  ASSERT_EQ(root.list_subkeys(subkeys), Status::ok);
  EXPECT_EQ(subkeys, std::vector<std::string>{"Software"});
}

struct RefusedCase {
  const char* label;
  std::string key;
  std::string name;
  std::string value;
};

TEST_F(RegistryTest, RefusedNamesAndDataFailClearlyAndSaveNothing) {
  // The NULs are appended to std::string values because a plain literal converted to std::string
  // would end at its first NUL and the case would test nothing.
  const std::vector<RefusedCase> cases = {
      {"doubled backslash", "\\A\\\\B", "v", "x"},
      {"line feed in key name", "\\A\nB", "v", "x"},
      {"NUL in key name", "\\A"s + '\0' + "B", "v", "x"},
      {"NUL in value name", "\\A", "v"s + '\0', "x"},
      {"NUL in data", "\\A", "v", "x"s + '\0' + "y"},
  };
  for (const auto& c : cases) {
    Key key;
    const Status opened = Key::open_for_writing(c.key, key);
    // A bad key name may be refused on opening, in which case there is nothing left to write. The
    // cases with a valid key go on to fail in write_string.
    if (opened != Status::ok) {
      EXPECT_EQ(opened, Status::failed) << c.label;
      EXPECT_FALSE(key.error().empty()) << c.label;
      continue;
    }
    // A valid write ahead of the refused one, so that the check after the loop shows the whole
    // transaction is dropped and not just the bad value.
    ASSERT_EQ(key.write_string("before", "x"), Status::ok) << c.label;
    EXPECT_EQ(key.write_string(c.name, c.value), Status::failed) << c.label;
    EXPECT_NE(key.error().find("NUL"), std::string::npos) << c.label << ": " << key.error();
    // After a failed write, close() has to report the failure too, so a caller that checks close()
    // alone still learns that nothing was saved.
    EXPECT_EQ(key.close(), Status::failed) << c.label;
  }
  Key key;
  EXPECT_EQ(Key::open_for_reading("\\A", key), Status::not_found)
      << "a failed write discards its key's transaction, the new key included";
}

TEST_F(RegistryTest, ReadingCreatesNothing) {
  Key key;
  EXPECT_EQ(Key::open_for_reading(key_path, key), Status::not_found);
  EXPECT_FALSE(std::filesystem::exists(file_));
  {
    Key writer;
    ASSERT_EQ(Key::open_for_writing("\\Software", writer), Status::ok);
  }
  // Now the file and the parent key exist, so this not_found comes from the missing descendants
  // and no longer from a missing file.
  EXPECT_EQ(Key::open_for_reading(key_path, key), Status::not_found);
  EXPECT_FALSE(key.is_open());
  EXPECT_FALSE(key.error().empty());
  EXPECT_EQ(key.write_string("x", "y"), Status::failed);
  ASSERT_EQ(Key::open_for_reading("\\Software", key), Status::ok);
  EXPECT_EQ(key.write_string("x", "y"), Status::failed) << "a reading key cannot write";
  std::vector<std::string> subkeys;
  ASSERT_EQ(key.list_subkeys(subkeys), Status::ok);
  // The failed open of the deeper path must not have left "Far" behind.
  EXPECT_TRUE(subkeys.empty());
}

TEST_F(RegistryTest, NewFoldersAndFileArePrivate) {
  const std::string deep = (folder_ / "a" / "b" / "registry.db").string();
  ::setenv("LIROVANTO_REGISTRY", deep.c_str(), 1);
  Key key;
  ASSERT_EQ(Key::open_for_writing("\\X", key), Status::ok) << key.error();
  ASSERT_EQ(key.close(), Status::ok);
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(folder_ / "a").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder_ / "a" / "b").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(deep).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RegistryTest, WritingKeyIsOneTransaction) {
  Key writer;
  ASSERT_EQ(Key::open_for_writing(key_path, writer), Status::ok);
  ASSERT_EQ(writer.write_string("A", "1"), Status::ok);
  ASSERT_EQ(writer.write_string("B", "2"), Status::ok);
  std::string seen;
  EXPECT_EQ(writer.read_string("A", seen), Status::ok) << "a writer sees its own writes";
  Key reader;
  EXPECT_EQ(Key::open_for_reading(key_path, reader), Status::not_found)
      << "nothing is visible before close, not even the new key";
  ASSERT_EQ(writer.close(), Status::ok);
  ASSERT_EQ(Key::open_for_reading(key_path, reader), Status::ok);
  EXPECT_TRUE(reader.has_value("A") && reader.has_value("B"));
}

TEST_F(RegistryTest, ReadingKeySeesOneSnapshot) {
  {
    Key writer;
    ASSERT_EQ(Key::open_for_writing(key_path, writer), Status::ok);
    ASSERT_EQ(writer.write_dword("Count", 1), Status::ok);
  }
  Key reader;
  // The snapshot has to be fixed by the open itself. This key's first read_dword comes after the
  // second commit, and SQLite pins a deferred read transaction at its first read, not at BEGIN.
  ASSERT_EQ(Key::open_for_reading(key_path, reader), Status::ok);
  {
    Key writer;
    // Opens while the reader still holds its transaction, so a reader must not block a writer.
    ASSERT_EQ(Key::open_for_writing(key_path, writer), Status::ok) << writer.error();
    ASSERT_EQ(writer.write_dword("Count", 2), Status::ok);
    ASSERT_EQ(writer.write_dword("Other", 2), Status::ok);
    ASSERT_EQ(writer.close(), Status::ok);
  }
  std::uint32_t count = 0;
  ASSERT_EQ(reader.read_dword("Count", count), Status::ok);
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(reader.has_value("Other"));
  // Ends the old snapshot; the key opened next sees the second commit.
  reader.close();
  ASSERT_EQ(Key::open_for_reading(key_path, reader), Status::ok);
  ASSERT_EQ(reader.read_dword("Count", count), Status::ok);
  EXPECT_EQ(count, 2u);
}

TEST_F(RegistryTest, SecondWriterOnTheSameThreadFailsAtOnce) {
  set_busy_timeout(std::chrono::minutes(10));  // waiting for itself would hang the test
  Key first, second;
  ASSERT_EQ(Key::open_for_writing("\\A", first), Status::ok);
  EXPECT_EQ(Key::open_for_writing("\\B", second), Status::failed);
  EXPECT_NE(second.error().find("already open for writing"), std::string::npos) << second.error();
  std::string error;
  // Deleting a tree needs a writing transaction of its own, so it meets the same refusal while
  // `first` is open.
  EXPECT_EQ(delete_key_tree("\\A", error), Status::failed);
  ASSERT_EQ(first.close(), Status::ok);
  EXPECT_EQ(Key::open_for_writing("\\B", second), Status::ok) << second.error();
  set_busy_timeout(std::chrono::seconds(5));
}

TEST_F(RegistryTest, MovedAndReassignedKeysCommitOnce) {
  Key a;
  ASSERT_EQ(Key::open_for_writing("\\A", a), Status::ok);
  ASSERT_EQ(a.write_string("v", "1"), Status::ok);
  Key b(std::move(a));
  EXPECT_FALSE(a.is_open());
  // Closing a moved-from key succeeds and does nothing; the transaction now belongs to `b`.
  EXPECT_EQ(a.close(), Status::ok);
  Key c;
  c = std::move(b);
  ASSERT_EQ(c.write_string("w", "2"), Status::ok);
  c = Key();  // closing by assignment commits
  Key reader;
  ASSERT_EQ(Key::open_for_reading("\\A", reader), Status::ok);
  // "v" was written through `a` and "w" through `c`, so finding both shows that one transaction
  // survived the two moves.
  EXPECT_TRUE(reader.has_value("v") && reader.has_value("w"));
}

TEST_F(RegistryTest, DeleteValueAndKeyTree) {
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing("\\A\\B\\C", key), Status::ok);
    ASSERT_EQ(key.write_string("deep", "x"), Status::ok);
    // Opens into a key that is still writing. The earlier transaction must be committed and
    // released first, as this thread would otherwise be refused as a second writer.
    ASSERT_EQ(Key::open_for_writing("\\A\\Sibling", key), Status::ok);
    ASSERT_EQ(key.write_string("keep", "x"), Status::ok);
    ASSERT_EQ(key.write_string("drop", "x"), Status::ok);
    ASSERT_EQ(key.delete_value("DROP"), Status::ok);
    // Deleting a value that does not exist counts as success, unlike deleting a missing key tree,
    // which gives not_found.
    ASSERT_EQ(key.delete_value("never there"), Status::ok);
  }
  std::string error;
  EXPECT_EQ(delete_key_tree("\\a\\b", error), Status::ok) << error;
  EXPECT_EQ(delete_key_tree("\\A\\B", error), Status::not_found);
  EXPECT_EQ(delete_key_tree("\\", error), Status::failed);
  // Deleting \A\B takes its descendant C along but leaves the parent \A and the sibling in place.
  EXPECT_EQ(export_all(),
            "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\A]\n\n"
            "[HKEY_CURRENT_USER\\A\\Sibling]\n\"keep\"=\"x\"\n\n");
  // A key created again after deletion starts empty.
  Key key;
  ASSERT_EQ(Key::open_for_writing("\\A\\B\\C", key), Status::ok);
  EXPECT_FALSE(key.has_value("deep"));
}

TEST_F(RegistryTest, ReplacedFileIsNotServedFromOldConnections) {
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing("\\Old", key), Status::ok);
  }
  // On Unix an open file outlives its name, so a connection kept from the first key could still
  // read \Old from the removed file. The checks below need each open to notice that the path no
  // longer names that file.
  std::filesystem::remove(file_);
  Key key;
  EXPECT_EQ(Key::open_for_reading("\\Old", key), Status::not_found);
  ASSERT_EQ(Key::open_for_writing("\\New", key), Status::ok) << key.error();
  ASSERT_EQ(key.close(), Status::ok);
  EXPECT_EQ(Key::open_for_reading("\\Old", key), Status::not_found);
  EXPECT_EQ(Key::open_for_reading("\\New", key), Status::ok);
}

}  // namespace
}  // namespace lirovanto::registry::testing
