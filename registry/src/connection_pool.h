// connection_pool.h: the process's idle connections to registry files, reused by later keys so
// that opening a key costs a few lookups rather than opening and checking the file again.
#pragma once

#include "store.h"

#include <memory>
#include <string>

namespace lirovanto::registry::detail {

// Hands out a connection to the file at `path`, opened with at least `access`: an idle one
// when one still names the same file, else a new one. Throws StoreError.
std::unique_ptr<Store> acquire_store(const std::string& path, Store::Access access);

// Takes a connection back once its key is closed (it must have no open transaction).
void release_store(std::unique_ptr<Store> store) noexcept;

// Closes every idle connection.
void release_idle_connections() noexcept;

// The busy timeout given to every connection, in milliseconds.
int busy_timeout_ms() noexcept;
void set_busy_timeout_ms(int ms) noexcept;

}  // namespace lirovanto::registry::detail
