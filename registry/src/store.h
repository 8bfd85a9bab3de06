// store.h: one connection to the registry file, with its schema, its transactions and the
// prepared statements of every key and value operation.
//
// A Store is used by one thread at a time. Its methods throw StoreError, whose text names the
// file; the public API turns that into a Status.
#pragma once

#include "registry.h"
#include "sqlite_handles.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lirovanto::registry::detail {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using KeyId = std::int64_t;
inline constexpr KeyId root_key_id = 1;

class Store {
 public:
  enum class Access { read, write };

  // Opens the registry file at `path`. With Access::write a missing file is created (and its
  // missing folders, user-only); with Access::read nothing is ever created, and a read-only
  // file or folder is opened read-only. A file that is not a registry database is refused and
  // left untouched.
  Store(std::string path, Access access, int busy_timeout_ms);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& path() const noexcept { return path_; }
  bool writable() const noexcept { return writable_; }
  // False for a connection that reads the file as unchanging; it must not serve later keys.
  bool reusable() const noexcept { return !immutable_; }
  // Whether `path` still names the file this connection opened (it may have been replaced).
  bool still_names_file() const noexcept;
  void set_busy_timeout(int ms) noexcept;

  void begin_read();
  void begin_write();
  void commit();
  void rollback() noexcept;
  bool in_transaction() const noexcept;

  std::optional<KeyId> find_key(const std::vector<std::string_view>& names);
  KeyId create_key(const std::vector<std::string_view>& names);
  // Deletes the key, its values and all its descendants; false when it does not exist.
  bool delete_key_tree(const std::vector<std::string_view>& names);

  // Looks a value up. With `want` set, a value of the other type gives wrong_type and the
  // outputs are left alone; without it, only presence is tested.
  Status read_value(KeyId key, std::string_view name, std::optional<ValueType> want,
                    std::string* text, std::uint32_t* number);
  void write_string(KeyId key, std::string_view name, std::string_view text);
  void write_dword(KeyId key, std::string_view name, std::uint32_t number);
  void delete_value(KeyId key, std::string_view name);

  // Values and subkeys of a key, in the order of their folded names.
  void list_values(KeyId key, std::vector<Value>& out);
  void list_subkeys(KeyId key, std::vector<std::pair<KeyId, std::string>>& out);

  // Throws a StoreError when a quick check of the whole file finds it damaged.
  void check_integrity();

  // A StoreError for a failed SQLite call, phrased for the user.
  [[noreturn]] void fail(int rc, std::string_view doing) const;

 private:
  void open_connection(bool immutable);
  Statement& prepared(Statement& slot, const char* sql);
  void execute(const char* sql, std::string_view doing);
  // Runs `sql`, retrying it while another connection is busy, until the busy timeout. For
  // statements that SQLite gives up at once rather than wait in its busy handler: changing the
  // journal mode reads the file's header and then upgrades that read to a write, and two
  // connections upgrading at once would wait for each other for ever.
  void execute_until_not_busy(const char* sql, std::string_view doing);
  void check_identity(Access access);
  void initialize();
  std::string journal_mode();
  std::optional<KeyId> find_child(KeyId parent, std::string_view name);
  void write_value(KeyId key, std::string_view name, int type, std::string_view text,
                   std::uint32_t number);

  std::string path_;
  Connection db_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool writable_ = false;
  bool immutable_ = false;
  bool checked_ = false;      // passed an integrity check since it was opened
  bool initialized_ = false;  // the file holds the registry's tables (a new file may not yet)
  int busy_timeout_ms_ = 0;
  std::string folded_;  // scratch buffer for case-folded names

  Statement find_root_;
  Statement find_child_;
  Statement insert_key_;
  Statement read_value_;
  Statement upsert_value_;
  Statement delete_value_;
  Statement list_values_;
  Statement list_subkeys_;
  Statement begin_read_;
  Statement begin_write_;
  Statement commit_;
  Statement rollback_;
};

}  // namespace lirovanto::registry::detail
