// sqlite_handles.h: owning wrappers for an SQLite connection and a prepared statement.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace lirovanto::registry::detail {

// Owns one connection; closes it when destroyed.
class Connection {
 public:
  Connection() noexcept = default;
  explicit Connection(sqlite3* db) noexcept : db_(db) {}
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept {
    std::swap(db_, other.db_);
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const noexcept { return db_; }
  // Gives up ownership without closing; used for connections inherited through fork().
  void abandon() noexcept { db_ = nullptr; }

 private:
  sqlite3* db_ = nullptr;
};

// Owns one prepared statement; finalizes it when destroyed. Text and blobs are bound without a
// copy, so a bound view must outlive the step that uses it.
class Statement {
 public:
  Statement() noexcept = default;
  explicit Statement(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept {
    std::swap(stmt_, other.stmt_);
    return *this;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const noexcept { return stmt_; }
  void abandon() noexcept { stmt_ = nullptr; }

  int bind(int index, std::int64_t value) noexcept {
    return sqlite3_bind_int64(stmt_, index, value);
  }
  int bind_blob(int index, std::string_view bytes) noexcept {
    // A zero-length blob needs a non-null pointer, or SQLite stores NULL.
    static const char empty = 0;
    return sqlite3_bind_blob(stmt_, index, bytes.empty() ? &empty : bytes.data(),
                             static_cast<int>(bytes.size()), SQLITE_STATIC);
  }
  // Bytes bound as text compare with the fast path for text keys; SQLite keeps them as they are.
  int bind_text(int index, std::string_view bytes) noexcept {
    static const char empty = 0;  // as for blobs: an empty text must not become NULL
    return sqlite3_bind_text(stmt_, index, bytes.empty() ? &empty : bytes.data(),
                             static_cast<int>(bytes.size()), SQLITE_STATIC);
  }
  int step() noexcept { return sqlite3_step(stmt_); }
  void reset() noexcept { sqlite3_reset(stmt_); }

  std::int64_t column_int(int column) const noexcept { return sqlite3_column_int64(stmt_, column); }
  int column_type(int column) const noexcept { return sqlite3_column_type(stmt_, column); }
  std::string_view column_bytes(int column) const noexcept {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope ends, so that a read statement never holds its snapshot
// or a lock longer than the call that used it.
class StepScope {
 public:
  explicit StepScope(Statement& stmt) noexcept : stmt_(stmt) {}
  ~StepScope() { stmt_.reset(); }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;

 private:
  Statement& stmt_;
};

}  // namespace lirovanto::registry::detail
