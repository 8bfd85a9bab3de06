// write_session.h: one writing transaction on the registry file, as used by a writing key,
// the deletion of a key tree and an import, and the bookkeeping that keeps a thread from
// waiting for a lock it holds itself.
#pragma once

#include "store.h"

#include <memory>
#include <string>
#include <thread>

namespace lirovanto::registry::detail {

// Records that `thread` holds a writing transaction on `file`; false when it already does.
bool register_writer(const std::string& file, std::thread::id thread);
void unregister_writer(const std::string& file, std::thread::id thread) noexcept;

// Acquires a connection to `file`, registers the calling thread as its writer and begins a
// writing transaction. Destroying it without commit() discards everything. Throws StoreError.
class WriteSession {
 public:
  explicit WriteSession(const std::string& file);
  ~WriteSession();
  WriteSession(const WriteSession&) = delete;
  WriteSession& operator=(const WriteSession&) = delete;

  Store& store() noexcept { return *store_; }
  void commit();

 private:
  std::string file_;
  std::thread::id thread_;
  std::unique_ptr<Store> store_;
};

}  // namespace lirovanto::registry::detail
