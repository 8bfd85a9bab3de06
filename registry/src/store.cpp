// store.cpp: one connection to the registry file: opening and checking it, the schema, and the
// key and value statements.
#include "store.h"

#include "names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace lirovanto::registry::detail {
namespace {

// Marks the file as ours in the SQLite header ("LRGY"); a database without it is another
// program's and is never changed.
constexpr std::int64_t application_id = 0x4C524759;
// Must match the user_version set in schema_sql; check_identity refuses a file with any other
// number.
constexpr std::int64_t schema_version = 1;

// Value types keep the numbers of the Windows registry.
constexpr int type_string = 1;
// These numbers are stored in the `type` column, so changing one would make existing values
// unreadable.
constexpr int type_dword = 4;

constexpr const char* schema_sql = R"sql(
CREATE TABLE keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  folded BLOB NOT NULL,
  name BLOB NOT NULL,
  UNIQUE(parent, folded));
INSERT INTO keys(id, parent, folded, name) VALUES(1, 0, x'', x'');
CREATE TABLE vals(
  folded TEXT NOT NULL,
  key INTEGER NOT NULL,
  name BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB,
  PRIMARY KEY(folded, key)) WITHOUT ROWID;
PRAGMA application_id = 1280460633;
PRAGMA user_version = 1;
)sql";
// The SQL text above has to spell the id in decimal; this stops the build if the two differ.
static_assert(application_id == 1280460633);

std::string quoted(const std::string& path) { return "'" + printable(path) + "'"; }

// "5 s" or "50 ms".
std::string duration_text(int ms) {
  // Only whole seconds are shortened: 5000 gives "5 s", while 1500 stays "1500 ms".
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Creates the missing folders above `file`, user-only.
void create_parent_folders(const std::string& file) {
  // The search starts at index 1 to pass over the slash of an absolute path. For "/a/b/c.db" it
  // makes "/a" and then "/a/b"; the last part is the file and is not touched.
  for (std::size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    const std::string folder = file.substr(0, slash);
    // A folder that exists already is fine and keeps its permissions.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      throw StoreError("cannot create the folder " + quoted(folder) + " for the registry file " +
                       quoted(file) + ": " + std::strerror(errno));
    }
  }
}

}  // namespace

// Write access creates the folders and the file when missing; read access to a missing file fails
// at the stat() below. When the constructor returns, the file is a known registry or an empty
// database.
Store::Store(std::string path, Access access, int busy_timeout_ms)
    : path_(std::move(path)), busy_timeout_ms_(busy_timeout_ms) {
  if (path_.empty()) throw StoreError("the registry file name is empty");
  if (access == Access::write) {
    create_parent_folders(path_);
    // Created here rather than by SQLite so that it is private to the user from the start;
    // SQLite gives its journal files the same permissions.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes open() fail with EEXIST when the file is there, so an existing file, or one
    // another process has just created, is left as it is.
    if (fd >= 0) {
      ::close(fd);
    } else if (errno != EEXIST) {
      throw StoreError("cannot create the registry file " + quoted(path_) + ": " +
                       std::strerror(errno));
    }
  }
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    throw StoreError("cannot open the registry file " + quoted(path_) + ": " +
                     std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    throw StoreError("the registry file " + quoted(path_) + " is not a regular file");
  }
  // Remembered so that still_names_file() can tell when the path has come to mean another file.
  device_ = info.st_dev;
  inode_ = info.st_ino;

  // SQLite does not read the file's contents until the first query, so many problems with the file
  // show up only in check_identity, which is why that call stands inside the try block.
  open_connection(false);
  try {
    check_identity(access);
  } catch (const StoreError&) {
    // A write-ahead-logged file in a folder this user cannot write: SQLite cannot create the
    // log's companion files. With no log file present nobody can be writing, so the file is
    // complete and unchanging, and is read as such.
    const int code = sqlite3_extended_errcode(db_.get()) & 0xff;
    // The mask leaves the primary code of an extended one. Each condition must hold before falling
    // back: reading was asked for, SQLite failed for lack of write access or companion files,
    // there is no -wal file, and the file itself can be read.
    if (access != Access::read || (code != SQLITE_READONLY && code != SQLITE_CANTOPEN) ||
        ::access((path_ + "-wal").c_str(), F_OK) == 0 || ::access(path_.c_str(), R_OK) != 0) {
      throw;
    }
    open_connection(true);
    check_identity(access);
  }
}

// Replaces the current connection. The immutable form makes SQLite read without locks or change
// detection, so it suits only a file that nobody writes to.
void Store::open_connection(bool immutable) {
  db_ = Connection();
  sqlite3* raw = nullptr;
  int rc;
  if (!immutable) {
    rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  } else {
    // Immutable mode can be asked for only through a URI, where '?', '#' and '%' have a meaning of
    // their own. A path "a?b" becomes "file:a%3Fb?immutable=1".
    std::string uri = "file:";
    for (const char c : path_) {
      if (c == '?' || c == '#' || c == '%') {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        uri += escaped;
      } else {
        uri += c;
      }
    }
    uri += "?immutable=1";
    rc = sqlite3_open_v2(uri.c_str(), &raw,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
  }
  // Taken over before `rc` is checked, because SQLite usually hands back a connection even when
  // opening fails; it must be closed, and fail() reads the system error from it.
  db_ = Connection(raw);
  immutable_ = immutable;
  if (rc != SQLITE_OK) fail(rc, "opening it");
  sqlite3_extended_result_codes(db_.get(), 1);
  // SQLite opens a write-protected file read-only even when asked for both, so success alone does
  // not mean that writing is possible.
  writable_ = sqlite3_db_readonly(db_.get(), "main") == 0;
  set_busy_timeout(busy_timeout_ms_);
  // A commit is on disk when close() returns; a large transaction (a whole playlist) fits in
  // the page cache without spilling to the log early.
  sqlite3_exec(db_.get(), "PRAGMA synchronous=FULL; PRAGMA cache_size=-16384", nullptr, nullptr,
               nullptr);
}

// The statements are members declared after the connection, so they are finalized first.
Store::~Store() = default;

// Compares device and inode, so it returns false once the file was deleted, or replaced by another
// one under the same name. An open connection would go on using the old file.
bool Store::still_names_file() const noexcept {
  struct stat info {};
  return ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

void Store::set_busy_timeout(int ms) noexcept {
  // Kept here as well, since the error text for a locked file and execute_until_not_busy() both
  // use it.
  busy_timeout_ms_ = ms;
  sqlite3_busy_timeout(db_.get(), ms);
}

// SQLite's own messages may run over several lines and name its internals; the user reads
// a short sentence of ours, with the system's reason where there is one.
void Store::fail(int rc, std::string_view doing) const {
  const std::string file = "the registry file " + quoted(path_);
  // Extended codes hold the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, SQLITE_BUSY. Every branch throws, and callers rely on fail() never returning.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw StoreError(file + " is locked by another writer; gave up after waiting " +
                       duration_text(busy_timeout_ms_));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      throw StoreError(file + " is damaged or is not a registry database; it is left as it is");
    case SQLITE_READONLY: throw StoreError(file + " cannot be written");
    case SQLITE_CANTOPEN: {
      // Gives the reason the system had, such as a denied permission, where SQLite's own code says
      // only that opening failed.
      const int system_errno = db_.get() != nullptr ? sqlite3_system_errno(db_.get()) : 0;
      throw StoreError(file + " cannot be opened" +
                       (system_errno != 0 ? std::string(": ") + std::strerror(system_errno) : ""));
    }
    case SQLITE_FULL: throw StoreError(file + " cannot grow: the disk is full");
    default:
      // SQLite's text for a code is one short line (its message for the connection may not be).
      throw StoreError(file + ": failed " + std::string(doing) + " (" + sqlite3_errstr(rc) + ")");
  }
}

// Compiles the statement on first use and keeps it in `slot` for the life of the connection. A
// slot must always be used with the same SQL, since the text is ignored once the slot is filled.
Statement& Store::prepared(Statement& slot, const char* sql) {
  if (slot.get() == nullptr) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (rc != SQLITE_OK) fail(rc, "preparing a statement");
    slot = Statement(raw);
  }
  return slot;
}

void Store::execute(const char* sql, std::string_view doing) {
  const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(rc, doing);
}

// Repeats the statement itself, because SQLite can report busy for a journal mode change without
// calling the busy handler. The pauses are 1, 2, 4, 8, 16 and then 20 ms. The deadline is checked
// after an attempt, so even a timeout of 0 tries once.
void Store::execute_until_not_busy(const char* sql, std::string_view doing) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms_);
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
      fail(rc, doing);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Decides among three cases: a registry of the known version, another program's database, or an
// empty database. Only the first sets initialized_. The last is set up when `access` is write; for
// a reader it stays uninitialized, and the read methods treat it as a registry holding nothing but
// the root.
void Store::check_identity(Access access) {
  Statement query;
  {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(),
                                      "SELECT (SELECT application_id FROM pragma_application_id),"
                                      " (SELECT user_version FROM pragma_user_version),"
                                      " (SELECT count(*) FROM sqlite_schema)",
                                      -1, &raw, nullptr);
    // The statement is owned before `rc` is checked; after a failure `raw` is null, and finalizing
    // null does nothing.
    query = Statement(raw);
    if (rc != SQLITE_OK) fail(rc, "reading its header");
  }
  const int rc = query.step();
  if (rc != SQLITE_ROW) fail(rc, "reading its header");
  const std::int64_t id = query.column_int(0);
  const std::int64_t version = query.column_int(1);
  const std::int64_t objects = query.column_int(2);
  // Ends the read here, since a statement still open would get in the way of the journal mode
  // change and the setup below.
  query.reset();
  if (id == application_id) {
    if (version != schema_version) {
      throw StoreError("the registry file " + quoted(path_) + " has layout version " +
                       std::to_string(version) + ", which this program does not know");
    }
    initialized_ = true;
    if (access == Access::write && writable_ && journal_mode() != "wal") {
      // Switched back by hand; readers would then wait for writers. Best effort: another
      // connection may hold the file open.
      sqlite3_exec(db_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    return;
  }
  // A file that holds tables but no application id belongs to someone else too, so both must be
  // zero before anything is written.
  if (id != 0 || objects != 0) {
    throw StoreError("the file " + quoted(path_) +
                     " is a database of another program, not a registry; it is left as it is");
  }
  // An empty database: a new registry file, set up by its first writer.
  if (access == Access::write) initialize();
}

std::string Store::journal_mode() {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), "PRAGMA journal_mode", -1, &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) fail(rc, "reading its journal mode");
  rc = stmt.step();
  if (rc != SQLITE_ROW) fail(rc, "reading its journal mode");
  // Copied into a string, because the bytes belong to the statement, which is finalized on return.
  return std::string(stmt.column_bytes(0));
}

void Store::initialize() {
  // Leaves initialized_ false; a later create_key() then reports that the file cannot be written.
  if (!writable_) return;
  // The journal mode cannot change inside a transaction, and stays with the file.
  execute_until_not_busy("PRAGMA journal_mode=WAL", "switching it to write-ahead logging");
  // Takes the write lock before looking at the schema, so of two processes setting up the same new
  // file the second waits and then finds the first one's tables.
  execute("BEGIN IMMEDIATE", "starting to write");
  try {
    Statement query;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), "SELECT count(*) FROM sqlite_schema", -1, &raw, nullptr);
    query = Statement(raw);
    if (rc != SQLITE_OK) fail(rc, "reading its schema");
    rc = query.step();
    if (rc != SQLITE_ROW) fail(rc, "reading its schema");
    const bool empty = query.column_int(0) == 0;
    query.reset();
    // Not empty means that another process finished the setup after check_identity looked; its
    // tables are used.
    if (empty) execute(schema_sql, "creating the registry's tables");
    commit();
  } catch (...) {
    rollback();
    throw;
  }
  // Reads the header again, whoever wrote it, and sets initialized_. Passing read keeps this call
  // from coming back to initialize().
  check_identity(Access::read);
}

void Store::begin_read() {
  // The file may have been empty when it was opened and set up by another process since.
  if (!initialized_) check_identity(Access::read);
  // A deferred transaction takes its snapshot at the first query, not here. For that reason
  // find_key runs a query even for the root.
  Statement& stmt = prepared(begin_read_, "BEGIN DEFERRED");
  StepScope scope(stmt);
  const int rc = stmt.step();
  if (rc != SQLITE_DONE) fail(rc, "starting to read");
}

void Store::begin_write() {
  if (!initialized_) check_identity(Access::write);  // a new file, perhaps set up meanwhile
  {
    // Takes the write lock at once, so waiting for another writer happens here and not in the
    // middle of the changes. The inner block resets the statement before the integrity check runs.
    Statement& stmt = prepared(begin_write_, "BEGIN IMMEDIATE");
    StepScope scope(stmt);
    const int rc = stmt.step();
    if (rc != SQLITE_DONE) fail(rc, "starting to write");
  }
  if (!checked_ && initialized_) {
    try {
      check_integrity();
    } catch (...) {
      // Without this the failed check would leave the transaction open and the file locked against
      // other writers.
      rollback();
      throw;
    }
  }
}

void Store::check_integrity() {
  // Once per connection, before its first write: writing into a damaged file could spread
  // the damage, so such a file is refused and left as it is.
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), "PRAGMA quick_check(1)", -1, &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) fail(rc, "checking it");
  rc = stmt.step();
  if (rc != SQLITE_ROW) fail(rc, "checking it");
  const std::string verdict(stmt.column_bytes(0));
  if (verdict != "ok") {
    // The verdict lists damaged pages over several lines: not for the user.
    throw StoreError("the registry file " + quoted(path_) + " is damaged; it is left as it is");
  }
  // Set only after a good verdict, so a connection that was refused is checked again at its next
  // begin_write().
  checked_ = true;
}

void Store::commit() {
  // After some errors, such as a full disk, SQLite rolls back by itself and returns to autocommit
  // mode. Nothing is left to commit then, and the caller must learn that its changes are gone.
  if (sqlite3_get_autocommit(db_.get()) != 0) {
    throw StoreError("the registry file " + quoted(path_) +
                     ": the changes were rolled back after an earlier error");
  }
  Statement& stmt = prepared(commit_, "COMMIT");
  StepScope scope(stmt);
  const int rc = stmt.step();
  if (rc != SQLITE_DONE) fail(rc, "saving the changes");
}

void Store::rollback() noexcept {
  // Does nothing when no transaction is open, so error paths can call it even if SQLite has
  // already rolled back.
  if (sqlite3_get_autocommit(db_.get()) != 0) return;
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Store::in_transaction() const noexcept { return sqlite3_get_autocommit(db_.get()) == 0; }

std::optional<KeyId> Store::find_child(KeyId parent, std::string_view name) {
  Statement& stmt = prepared(find_child_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
  StepScope scope(stmt);
  // folded_ is one buffer shared by the methods that look up names, and it is bound without a
  // copy. It must not change between the bind and the step, so each method folds and binds afresh
  // before stepping.
  fold_name(name, folded_);
  stmt.bind(1, parent);
  stmt.bind_blob(2, folded_);
  const int rc = stmt.step();
  // UNIQUE(parent, folded) allows one row at most. The id is read before `scope` resets the
  // statement.
  if (rc == SQLITE_ROW) return stmt.column_int(0);
  if (rc != SQLITE_DONE) fail(rc, "looking up a key");
  return std::nullopt;
}

// Walks down from the root one name at a time: for A\B it looks up A under id 1, then B under the
// id found for A. The first missing name ends the walk with nullopt.
std::optional<KeyId> Store::find_key(const std::vector<std::string_view>& names) {
  if (!initialized_) {
    // The root counts as existing even in a file without tables, where querying them would fail.
    if (names.empty()) return root_key_id;
    return std::nullopt;
  }
  if (names.empty()) {
    // Still one query, so that a reading key takes its snapshot when it is opened.
    Statement& stmt = prepared(find_root_, "SELECT id FROM keys WHERE id = 1");
    StepScope scope(stmt);
    const int rc = stmt.step();
    // The schema inserts the root row and delete_key_tree keeps it, so its absence is reported as
    // damage.
    if (rc != SQLITE_ROW) fail(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, "looking up the root key");
    return root_key_id;
  }
  KeyId id = root_key_id;
  for (const std::string_view name : names) {
    const auto child = find_child(id, name);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

// Needs an open write transaction: an error partway leaves the parents already inserted, and only
// a rollback removes them. An existing key is reused with its stored spelling, so creating "ABC"
// after "abc" adds nothing. No names at all gives the root.
KeyId Store::create_key(const std::vector<std::string_view>& names) {
  if (!initialized_) fail(SQLITE_READONLY, "creating a key");
  KeyId id = root_key_id;
  for (const std::string_view name : names) {
    if (const auto child = find_child(id, name)) {
      id = *child;
      continue;
    }
    Statement& stmt =
        prepared(insert_key_, "INSERT INTO keys(parent, folded, name) VALUES(?1, ?2, ?3)");
    StepScope scope(stmt);
    fold_name(name, folded_);
    stmt.bind(1, id);
    stmt.bind_blob(2, folded_);
    stmt.bind_blob(3, name);
    const int rc = stmt.step();
    if (rc != SQLITE_DONE) fail(rc, "creating a key");
    // `id` is the table's rowid, so this is the key just inserted, and it becomes the parent for
    // the next name.
    id = sqlite3_last_insert_rowid(db_.get());
  }
  return id;
}

// Returns false when the key does not exist. With no names it removes every value and every key
// except the root row.
bool Store::delete_key_tree(const std::vector<std::string_view>& names) {
  const auto id = find_key(names);
  if (!id) return false;
  // Rarely used: prepared on each call rather than kept.
  static constexpr const char* sql[] = {
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
      " DELETE FROM vals WHERE key IN tree",
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
      " DELETE FROM keys WHERE id IN tree AND id <> 1"};
  // The order matters: both statements find the tree through the rows of `keys`, so the values
  // must go before the second statement deletes those rows.
  for (const char* text : sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(), text, -1, &raw, nullptr);
    Statement stmt(raw);
    if (rc != SQLITE_OK) fail(rc, "deleting a key");
    stmt.bind(1, *id);
    const int step = stmt.step();
    if (step != SQLITE_DONE) fail(step, "deleting a key");
  }
  return true;
}

Status Store::read_value(KeyId key, std::string_view name, std::optional<ValueType> want,
                         std::string* text, std::uint32_t* number) {
  // Without tables there can be no value, and the query could not be prepared.
  if (!initialized_) return Status::not_found;
  Statement& stmt =
      prepared(read_value_, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
  StepScope scope(stmt);
  fold_name(name, folded_);
  stmt.bind(1, key);
  stmt.bind_text(2, folded_);
  const int rc = stmt.step();
  if (rc == SQLITE_DONE) return Status::not_found;
  if (rc != SQLITE_ROW) fail(rc, "reading a value");
  // Without a wanted type the call only asks whether the value exists; `text` and `number` stay
  // untouched.
  if (!want) return Status::ok;
  const std::int64_t type = stmt.column_int(0);
  if (*want == ValueType::string) {
    if (type != type_string) return Status::wrong_type;
    if (text != nullptr) text->assign(stmt.column_bytes(1));
    return Status::ok;
  }
  if (type != type_dword) return Status::wrong_type;
  const std::int64_t stored = stmt.column_int(1);
  // The column type is tested because SQLite would quietly convert text to a number. The range
  // test keeps the cast below from cutting off high bits: 4294967296 would become 0.
  if (stmt.column_type(1) != SQLITE_INTEGER || stored < 0 || stored > 0xFFFFFFFF) {
    fail(SQLITE_CORRUPT, "reading a value");
  }
  if (number != nullptr) *number = static_cast<std::uint32_t>(stored);
  return Status::ok;
}

void Store::write_value(KeyId key, std::string_view name, int type, std::string_view text,
                        std::uint32_t number) {
  // An existing value keeps the name it was created with.
  Statement& stmt = prepared(
      upsert_value_,
      "INSERT INTO vals(key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
      " ON CONFLICT(folded, key) DO UPDATE SET type = excluded.type, data = excluded.data");
  StepScope scope(stmt);
  // `text`, `name` and folded_ are all bound without a copy, so they must stay unchanged until the
  // step below is done.
  fold_name(name, folded_);
  stmt.bind(1, key);
  stmt.bind_text(2, folded_);
  stmt.bind_blob(3, name);
  stmt.bind(4, type);
  if (type == type_string) {
    stmt.bind_blob(5, text);
  } else {
    // Bound as a 64-bit integer, so 0xFFFFFFFF is stored as 4294967295 and not as -1, which
    // read_value would take for damage. On a conflict the type is replaced with the data, so a
    // string can turn into a dword.
    stmt.bind(5, number);
  }
  const int rc = stmt.step();
  if (rc != SQLITE_DONE) fail(rc, "writing a value");
}

void Store::write_string(KeyId key, std::string_view name, std::string_view text) {
  write_value(key, name, type_string, text, 0);
}

void Store::write_dword(KeyId key, std::string_view name, std::uint32_t number) {
  write_value(key, name, type_dword, {}, number);
}

// A value that is not there is no error: the statement then deletes no rows and still finishes
// normally.
void Store::delete_value(KeyId key, std::string_view name) {
  Statement& stmt = prepared(delete_value_, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
  StepScope scope(stmt);
  fold_name(name, folded_);
  stmt.bind(1, key);
  stmt.bind_text(2, folded_);
  const int rc = stmt.step();
  if (rc != SQLITE_DONE) fail(rc, "deleting a value");
}

// Values come in the byte order of their folded names, so the default value, whose name is empty,
// is first. If a row is damaged the call throws, and `out` may already hold the rows before it.
void Store::list_values(KeyId key, std::vector<Value>& out) {
  out.clear();
  if (!initialized_) return;
  Statement& stmt =
      prepared(list_values_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded");
  StepScope scope(stmt);
  stmt.bind(1, key);
  int rc;
  // Column bytes are valid only until the next step, so each row is copied into `value` first.
  while ((rc = stmt.step()) == SQLITE_ROW) {
    Value value;
    value.name.assign(stmt.column_bytes(0));
    const std::int64_t type = stmt.column_int(1);
    if (type == type_string) {
      value.type = ValueType::string;
      value.text.assign(stmt.column_bytes(2));
    } else if (type == type_dword && stmt.column_type(2) == SQLITE_INTEGER &&
               stmt.column_int(2) >= 0 && stmt.column_int(2) <= 0xFFFFFFFF) {
      value.type = ValueType::dword;
      value.number = static_cast<std::uint32_t>(stmt.column_int(2));
    } else {
      fail(SQLITE_CORRUPT, "listing values");
    }
    out.push_back(std::move(value));
  }
  // The loop also ends on an error, which must not pass for the end of a shorter list.
  if (rc != SQLITE_DONE) fail(rc, "listing values");
}

// Returns ids with the names as they were first written, sorted by folded name. The condition id
// <> 1 keeps the root out of every list, so a walk down the tree cannot arrive back at it.
void Store::list_subkeys(KeyId key, std::vector<std::pair<KeyId, std::string>>& out) {
  out.clear();
  if (!initialized_) return;
  Statement& stmt = prepared(
      list_subkeys_, "SELECT id, name FROM keys WHERE parent = ?1 AND id <> 1 ORDER BY folded");
  StepScope scope(stmt);
  stmt.bind(1, key);
  int rc;
  while ((rc = stmt.step()) == SQLITE_ROW) {
    out.emplace_back(stmt.column_int(0), std::string(stmt.column_bytes(1)));
  }
  if (rc != SQLITE_DONE) fail(rc, "listing subkeys");
}

}  // namespace lirovanto::registry::detail
