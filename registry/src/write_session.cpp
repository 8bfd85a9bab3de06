// write_session.cpp: writing transactions and the record of which thread holds one.
#include "write_session.h"

#include "connection_pool.h"
#include "names.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace lirovanto::registry::detail {
namespace {

// The writing transactions open in this process, as (file, thread) pairs. Guarded by
// `writers_mutex`.
std::mutex writers_mutex;
std::vector<std::pair<std::string, std::thread::id>> writers;

}  // namespace

bool register_writer(const std::string& file, std::thread::id thread) {
  std::lock_guard lock(writers_mutex);
  auto entry = std::make_pair(file, thread);
  if (std::find(writers.begin(), writers.end(), entry) != writers.end()) return false;
  writers.push_back(std::move(entry));
  return true;
}

void unregister_writer(const std::string& file, std::thread::id thread) noexcept {
  std::lock_guard lock(writers_mutex);
  const auto it = std::find(writers.begin(), writers.end(), std::make_pair(file, thread));
  if (it != writers.end()) writers.erase(it);
}

WriteSession::WriteSession(const std::string& file)
    : file_(file), thread_(std::this_thread::get_id()) {
  if (!register_writer(file_, thread_)) {
    throw StoreError("a key of the registry file '" + printable(file_) +
                     "' is already open for writing on this thread; close it first");
  }
  try {
    store_ = acquire_store(file_, Store::Access::write);
    store_->begin_write();
  } catch (...) {
    release_store(std::move(store_));
    unregister_writer(file_, thread_);
    throw;
  }
}

WriteSession::~WriteSession() {
  release_store(std::move(store_));  // rolls back what was not committed
  unregister_writer(file_, thread_);
}

void WriteSession::commit() { store_->commit(); }

}  // namespace lirovanto::registry::detail
