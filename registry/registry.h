// registry.h: the per-user registry, a tree of keys holding typed values.
//
// Keys are addressed by backslash paths under HKEY_CURRENT_USER, such as
// "\Software\Far\Plugins\Lirovanto\Playlist" (a leading backslash is optional). Key and value
// names compare without regard to letter case and keep the case they were created with.
//
// A key opened for writing is one transaction: everything written through it becomes visible
// to others at once when it is closed, or not at all. A key opened for reading sees one
// consistent state until it is closed. No call throws.
//
// Names are byte strings compared after ASCII case folding (A-Z match a-z; other bytes, also
// those of non-ASCII letters, compare exactly). A NUL byte is refused in every name and in
// string data, and a carriage return or line feed in a key name; everything else, invalid
// UTF-8 included, is stored exactly. One leading and one trailing backslash of a path are
// ignored; an empty key name inside it (two backslashes in a row) is refused.
//
// A call through a writing key that fails (Status::failed: a write, or a read or lookup that
// met a storage error) spoils its key's transaction: close() then discards everything written
// through the key and reports the failure. Only one key of a file can be
// open for writing at a time: another process (or thread) waits up to the busy timeout, and a
// second writing key on the same thread fails at once instead of waiting for itself.
//
// A Key is used by one thread at a time; keys on different threads are independent. Closed
// keys leave their connection open for the next key, so opening a key costs a few lookups.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lirovanto::registry {

enum class Status {
  ok,
  not_found,   // no such key or value
  wrong_type,  // the value exists with the other type
  failed,      // storage error: see Key::error() or the text returned with it
};

enum class ValueType { string, dword };

// One value, as listed by Key::list_values.
struct Value {
  std::string name;
  ValueType type = ValueType::string;
  std::string text;          // for ValueType::string
  std::uint32_t number = 0;  // for ValueType::dword
};

class Key {
 public:
  Key() noexcept;
  ~Key();  // closes, committing what was written; a failed commit is lost, so call close()
  Key(Key&&) noexcept;
  Key& operator=(Key&&) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // Opens an existing key; not_found when it is absent. Never creates anything.
  static Status open_for_reading(std::string_view path, Key& out) noexcept;
  // Opens a key, creating it and its parents, and begins its transaction.
  static Status open_for_writing(std::string_view path, Key& out) noexcept;

  bool is_open() const noexcept;
  bool has_value(std::string_view name) const noexcept;  // false also on a storage error
  // Whether the value exists, of either type: ok, not_found, or failed on a storage error.
  Status find_value(std::string_view name) const noexcept;
  Status read_string(std::string_view name, std::string& out) const noexcept;
  Status read_dword(std::string_view name, std::uint32_t& out) const noexcept;
  Status write_string(std::string_view name, std::string_view value) noexcept;
  Status write_dword(std::string_view name, std::uint32_t value) noexcept;
  Status delete_value(std::string_view name) noexcept;  // ok also when it was absent

  // Checks the whole file the key lives in: a damaged page can hide values from a lookup,
  // which then reports them absent. ok when the file is intact; failed, with the reason,
  // when it is damaged. Costs a read of the whole file.
  Status verify() const noexcept;

  // Ends the key: commits a writing key, ends the snapshot of a reading key. Idempotent.
  Status close() noexcept;

  // A readable description of the last failure of this key (or of the failed open).
  const std::string& error() const noexcept;

  // The values and the subkey names of the key, ordered by their case-folded names.
  Status list_values(std::vector<Value>& out) const noexcept;
  Status list_subkeys(std::vector<std::string>& out) const noexcept;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  mutable std::string error_;  // also set by the const read calls
};

// Path of the database file: $LIROVANTO_REGISTRY, else $XDG_CONFIG_HOME/lirovanto/registry.db,
// else ~/.config/lirovanto/registry.db.
std::string database_path();

// The version of the SQLite library in use, such as "3.40.1".
std::string sqlite_version();

// Deletes a key with its values and all its subkeys, at once or not at all. not_found when the
// key is absent; the root cannot be deleted. On failure `error` says why.
Status delete_key_tree(std::string_view path, std::string& error) noexcept;

// Closes the connections that closed keys leave open for reuse (the file's log is then folded
// back into it). Keys still open are not affected. For tests, and before handing the file over.
void release_idle_connections() noexcept;

// How long an open waits for another process's writing key before it fails (default 5 s).
void set_busy_timeout(std::chrono::milliseconds timeout) noexcept;

}  // namespace lirovanto::registry
