// storage_test.cpp: the registry file under bad conditions: damaged, foreign, unwritable and
// locked files give clear errors that name the file, and such a file is never changed.
#include "registry_fixture.h"

#include <sqlite3.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lirovanto::registry::testing {
namespace {

namespace fs = std::filesystem;

void write_file(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(lirovanto::testsupport::writeFile(name, bytes)) << name;
}

// Goes to SQLite directly, past the registry code, so that the result is a sound database whose
// tables the registry did not make. Opening creates the file when it is absent.
void run_sql(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A registry that spans many pages.
void fill_registry() {
  // The values alone come to 300 times 300, or 90,000 bytes, far more than one database page
  // holds.
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < 300; ++i) {
    text += "[HKEY_CURRENT_USER\\Many\\K" + std::to_string(i) + "]\n\"v\"=\"" +
            std::string(300, 'x') + "\"\n";
  }
  std::string error;
  // One import call writes the 300 keys, where opening and closing a Key for each would take 300
  // separate writes.
  ASSERT_EQ(import_text(text, "fill", error), Status::ok) << error;
  release_idle_connections();  // everything into the main file
}

// A reason shown to the user: one short line in our own words that names the file, without
// SQLite's raw text (which runs over several lines and names internals).
void expect_short_sentence(const std::string& reason, const std::string& file) {
  // Adds the full reason to the output of a failed check below, which would otherwise show just a
  // position or a length.
  SCOPED_TRACE(reason);
  EXPECT_EQ(reason.rfind("the registry file '" + file + "' ", 0), 0u);
  EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(reason.find("\\x"), std::string::npos) << "an escaped control character";
  // Pieces of SQLite's own messages. A new message that passes SQLite's text through unchanged is
  // meant to be caught here.
  for (const char* raw :
       {"***", "database main", "unable to open database file", "database disk image is malformed",
        "file is not a database", "database is locked", "btree", "error code"}) {
    EXPECT_EQ(reason.find(raw), std::string::npos) << raw;
  }
  // The limit is relative to the file name because the length of the scratch path differs between
  // machines: 100 characters are left for the words around it.
  EXPECT_LE(reason.size(), file.size() + 100) << "too long for one line of a box";
}

// The function receives the path of a file that does not exist yet, in an emptied folder, and must
// create it there.
struct BadFile {
  const char* label;
  std::function<void(const std::string& file)> make;
};

// Every way in: reading, writing, exporting, importing and deleting must each fail, name the
// file, and leave it byte for byte as it was.
TEST_F(RegistryTest, DamagedOrForeignFilesAreRefusedAndLeftAlone) {
  // The cases fail at different depths. The first two files do not start with an SQLite header,
  // the third is a valid database with a foreign table, and the fourth has a good first page, so
  // the damage shows up only when later pages are read.
  const std::vector<BadFile> cases = {
      {"random bytes", [](const std::string& f) { write_file(f, std::string(5000, '\x5a')); }},
      {"text file", [](const std::string& f) { write_file(f, "TraceEnabled=1\n"); }},
      {"another program's database",
       [](const std::string& f) { run_sql(f, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); }},
      {"registry with damaged pages",
       [](const std::string& f) {
         fill_registry();
         // More than 8192 bytes guarantees that something is left to damage after the first 4096.
         std::string bytes = readFile(f);
         ASSERT_GT(bytes.size(), 8192u);
         // Page 1 (the header and schema) survives; every later page is overwritten.
         for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
         write_file(f, bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The whole folder goes, not just the file, so that no log file from the case before lies
    // beside the new database.
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    c.make(file_);
    // Taken after the file is made and before the registry first opens it, so that even a change
    // made by a mere read would be noticed below.
    const std::string before = readFile(file_);
    std::vector<std::pair<const char*, std::string>> errors;
    {
      Key key;
      // In the damaged registry this key did exist; in the other files it could not. Both must
      // give failed, because not_found would tell the caller that the file is a healthy registry
      // without the key.
      const Status read = Key::open_for_reading("\\Many\\K150", key);
      EXPECT_EQ(read, Status::failed);
      errors.emplace_back("read", key.error());
      const Status opened = Key::open_for_writing("\\Many\\K150", key);
      // Opening may succeed when the damage is not met until later. The result of the write is
      // then dropped, since close() has to report the failure in either case.
      if (opened == Status::ok) {
        (void)key.write_string("v", "new");
        EXPECT_EQ(key.close(), Status::failed);
      }
      errors.emplace_back("write", key.error());
    }
    std::string text, error;
    EXPECT_EQ(export_tree("\\", text, error), Status::failed);
    errors.emplace_back("export", error);
    EXPECT_EQ(import_text("REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"b\"\n", "in.reg", error),
              Status::failed);
    errors.emplace_back("import", error);
    // Accepts a status other than failed as long as it is not ok; the message is still required to
    // name the file, in the loop below.
    EXPECT_NE(delete_key_tree("\\Many", error), Status::ok);
    errors.emplace_back("delete", error);
    for (const auto& [what, message] : errors) {
      EXPECT_NE(message.find(file_), std::string::npos) << what << ": " << message;
    }
    // Compared after the five attempts together, once the Key has gone out of scope, so a write
    // delayed until its destruction would be seen as well.
    EXPECT_EQ(readFile(file_), before) << "the file was changed";
  }
}

// A damaged page under a value: the lookup reports a storage error, not an absent value, so
// that a caller never takes a list that cannot be read for one that ends there.
TEST_F(RegistryTest, ALookupTellsAStorageErrorFromAnAbsentValue) {
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing("\\A", key), Status::ok);
    // With 2000 values the table takes many pages, so v0000 and v1000 lie on different ones. The
    // padding to four digits makes the text order equal the number order. close() is not called:
    // the end of the block is enough for the values to reach the file.
    for (int i = 0; i < 2000; ++i) {  // named v0000 to v1999: v1000 sorts in the middle
      char name[16];
      std::snprintf(name, sizeof name, "v%04d", i);
      ASSERT_EQ(key.write_string(name, i == 1000 ? "middle-marker" : "x"), Status::ok);
    }
  }
  // Without this the marker might still be in SQLite's log file and not in the bytes read next.
  release_idle_connections();
  std::string bytes = readFile(file_);
  const std::size_t at = bytes.find("middle-marker");
  ASSERT_NE(at, std::string::npos);
  // An SQLite file holds its page size at offset 16, high byte first: the bytes 0x10 and 0x00 give
  // 16 * 256 = 4096. The casts keep a byte above 0x7f from turning negative.
  const std::size_t page =
      static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]);
  // The division rounds down to the start of the page: with 4096-byte pages, a marker at 10000
  // lies in the page that starts at 8192. That one page is zeroed, the others stay intact and the
  // file keeps its length.
  bytes.replace(at / page * page, page, std::string(page, '\0'));
  write_file(file_, bytes);

  Key key;
  // Opening succeeds because it does not need the damaged page, and v0000 is still found. The
  // failure must appear at the lookup that reaches the zeroed page.
  ASSERT_EQ(Key::open_for_reading("\\A", key), Status::ok) << key.error();
  EXPECT_EQ(key.find_value("v0000"), Status::ok) << key.error();
  EXPECT_EQ(key.find_value("v1000"), Status::failed);
  EXPECT_FALSE(key.error().empty());
  // has_value() turns the storage error into a plain false. A caller that must tell damage from
  // absence has to use find_value() or read_string().
  EXPECT_FALSE(key.has_value("v1000"));
  std::string text;
  EXPECT_EQ(key.read_string("v1000", text), Status::failed);
  // verify() is given no value name, so it has to come upon the damage by itself.
  EXPECT_EQ(key.verify(), Status::failed);
  EXPECT_NE(key.error().find("damaged"), std::string::npos) << key.error();
}

TEST_F(RegistryTest, EmptyFileBecomesARegistry) {
  // Zero bytes count as a new registry, not as a foreign file: reading finds no key, and the first
  // write sets up the storage.
  write_file(file_, "");
  Key key;
  EXPECT_EQ(Key::open_for_reading("\\A", key), Status::not_found);
  // The same Key object is used again after an open that found nothing; a failed open must not
  // leave it unusable.
  ASSERT_EQ(Key::open_for_writing("\\A", key), Status::ok) << key.error();
  ASSERT_EQ(key.write_dword("n", 1), Status::ok);
  ASSERT_EQ(key.close(), Status::ok);
  EXPECT_EQ(Key::open_for_reading("\\A", key), Status::ok);
}

TEST_F(RegistryTest, LockedPastTheTimeoutFailsAndWritesNothing) {
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing("\\A", key), Status::ok);
    ASSERT_EQ(key.write_string("v", "old"), Status::ok);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  // Takes SQLite's write lock at once without changing any data. The other connection holds it
  // until the COMMIT below, so registry writes must run into the timeout while reads go on.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Short, so that the refused open and the refused import below do not each wait for the normal
  // timeout.
  set_busy_timeout(std::chrono::milliseconds(50));
  Key key;
  EXPECT_EQ(Key::open_for_writing("\\A", key), Status::failed);
  EXPECT_NE(key.error().find("locked"), std::string::npos) << key.error();
  EXPECT_NE(key.error().find(file_), std::string::npos) << key.error();
  expect_short_sentence(key.error(), file_);
  // A Key whose open failed must refuse a write with a status instead of writing or crashing.
  EXPECT_EQ(key.write_string("v", "new"), Status::failed);
  std::string error;
  EXPECT_EQ(import_text("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"new\"\n", "in.reg", error),
            Status::failed);
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  expect_short_sentence(error, file_);
  // The reader gets the last committed state, which also shows that neither the refused write nor
  // the refused import left a trace.
  ASSERT_EQ(Key::open_for_reading("\\A", key), Status::ok) << "readers are not blocked";
  std::string value;
  ASSERT_EQ(key.read_string("v", value), Status::ok);
  EXPECT_EQ(value, "old");
  key.close();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The timeout is set through a free function and outlives the Key objects, so it is raised again
  // before the next open.
  set_busy_timeout(std::chrono::seconds(5));
  ASSERT_EQ(Key::open_for_writing("\\A", key), Status::ok) << key.error();
}

// Runs `checks` in a child process that cannot write the registry file or its folder: as the
// user "nobody" when the tests run as root (root writes anything), else after chmod. Returns
// the child's report, empty when every check passed.
std::string run_without_write_access(const std::function<std::string()>& checks) {
  // The pipe is the way back for the report, since what the child changes in its own memory is not
  // seen here. The parent must close its copy of the writing end before it reads, or the read
  // would wait for an end of file that cannot come.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  // The child leaves through _exit, which runs no destructors and no test framework code. A normal
  // return would go on with the tests a second time and remove the scratch folder that the parent
  // still uses.
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string report;
    // The group is changed first, because a process that has given up root may no longer change
    // its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      report = "cannot become nobody";
    } else {
      report = checks();
    }
    (void)!::write(pipe_fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[1024];
  ssize_t got;
  // Read to the end before waiting for the child: a report larger than the pipe's buffer would
  // otherwise block the child while the parent waits for it. Appending by length keeps NUL bytes,
  // which one caller uses as a separator.
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal may have written nothing, and an empty report would pass for
  // success.
  if (!WIFEXITED(status)) return "the child process died";
  return report;
}

TEST_F(RegistryTest, FailureReasonsAreShortSentences) {
  struct Failure {
    const char* label;
    std::function<void(const std::string& file)> make;
    bool unreadable;  // read by a user who may not read the file
  };
  const std::vector<Failure> cases = {
      {"damaged pages",
       [](const std::string& f) {
         fill_registry();
         std::string bytes = readFile(f);
         for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
         write_file(f, bytes);
       },
       false},
      {"random bytes", [](const std::string& f) { write_file(f, std::string(5000, '\x5a')); },
       false},
      {"unreadable file",
       [](const std::string& f) {
         fill_registry();
         // The file loses its permissions while the folder stays open to reading and searching by
         // others, so the failure comes from the file itself and not from the path to it.
         fs::permissions(f, fs::perms::none);
         fs::permissions(fs::path(f).parent_path(),
                         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    c.make(file_);
    // The reasons of a read and of a write, split by a NUL.
    const auto reasons = [] {
      // Both reasons travel in one string because the child can return just one. The first is
      // copied before the second open replaces the error text.
      Key key;
      (void)Key::open_for_reading("\\Many\\K150", key);
      std::string both = key.error() + '\0';
      (void)Key::open_for_writing("\\Many\\K150", key);
      return both + key.error();
    };
    const std::string both = c.unreadable ? run_without_write_access(reasons) : reasons();
    const std::size_t split = both.find('\0');
    // A report without a NUL did not come from the lambda but from the helper, for example "cannot
    // become nobody"; the assertion then prints it.
    ASSERT_NE(split, std::string::npos) << both;
    expect_short_sentence(both.substr(0, split), file_);
    expect_short_sentence(both.substr(split + 1), file_);
  }
}

TEST_F(RegistryTest, ReadOnlyFileOrFolderStillReads) {
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing("\\A", key), Status::ok);
    ASSERT_EQ(key.write_string("v", "kept"), Status::ok);
  }
  release_idle_connections();  // the log files go, as when no player runs
  // Returns text instead of using EXPECT, because it runs in a child process whose recorded
  // failures would be lost.
  const auto checks = [this]() -> std::string {
    std::string report;
    Key key;
    std::string value;
    if (Key::open_for_reading("\\A", key) != Status::ok) return "read failed: " + key.error();
    if (key.read_string("v", value) != Status::ok || value != "kept") report += "wrong value; ";
    key.close();
    // The refusal may come at the open, the write or the close. It is an error here when the three
    // succeed together; otherwise the text of the failed step must name the file.
    if (Key::open_for_writing("\\A", key) == Status::ok &&
        key.write_string("v", "new") == Status::ok && key.close() == Status::ok) {
      report += "a write succeeded; ";
    } else if (key.error().find(file_) == std::string::npos) {
      report += "the write error does not name the file: " + key.error() + "; ";
    }
    std::string text, error;
    if (export_tree("\\", text, error) != Status::ok) report += "export failed: " + error + "; ";
    return report;
  };
  struct Mode {
    const char* label;
    fs::perms folder, file;
  };
  const fs::perms r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms x = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const fs::perms w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // The three modes block writing in different ways: nothing can be written, or the file cannot
  // although new files may be made beside it, or the file can but SQLite cannot create its own
  // files in the folder.
  for (const Mode& mode :
       {Mode{"read-only folder and file", r | x, r}, Mode{"read-only file", r | w | x, r},
        Mode{"read-only folder", r | x, r | w}}) {
    SCOPED_TRACE(mode.label);
    const std::string before = readFile(file_);
    fs::permissions(folder_, mode.folder);
    fs::permissions(file_, mode.file);
    EXPECT_EQ(run_without_write_access(checks), "");
    // Access is given back before the bytes are compared, so that the file can be read, the next
    // mode can be set, and the scratch folder can be removed at the end.
    fs::permissions(folder_, fs::perms::owner_all);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(file_), before);
  }
}

}  // namespace
}  // namespace lirovanto::registry::testing
