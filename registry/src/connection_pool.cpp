// connection_pool.cpp: the process's idle registry connections.
#include "connection_pool.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace lirovanto::registry::detail {
namespace {

constexpr std::size_t max_idle = 4;
std::atomic<int> busy_timeout{5000};

// The idle connections of this process. One mutex, `mutex`, guards every field. The pool is
// never destroyed, so that keys closed during static destruction still find it; the closer
// below closes its connections at exit and makes later releases close theirs at once.
struct Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<Store>> idle;
  pid_t owner = ::getpid();  // connections must not be used by a child after fork()
  bool shut_down = false;

  // Forgets connections inherited from the parent process without closing them: closing
  // would touch the parent's locks and shared memory. Call with `mutex` held.
  void forget_if_forked() {
    const pid_t now = ::getpid();
    if (now == owner) return;
    for (auto& store : idle) (void)store.release();  // deliberately leaked
    idle.clear();
    owner = now;
  }
};

Pool& pool() {
  static Pool* const instance = new Pool;
  return *instance;
}

struct PoolCloser {
  ~PoolCloser() {
    Pool& p = pool();
    std::vector<std::unique_ptr<Store>> closing;
    {
      std::lock_guard lock(p.mutex);
      p.forget_if_forked();
      p.shut_down = true;
      closing.swap(p.idle);
    }
  }
};
PoolCloser closer;

}  // namespace

void release_idle_connections() noexcept {
  Pool& p = pool();
  std::vector<std::unique_ptr<Store>> closing;
  std::lock_guard lock(p.mutex);
  p.forget_if_forked();
  closing.swap(p.idle);
}

int busy_timeout_ms() noexcept { return busy_timeout.load(std::memory_order_relaxed); }

void set_busy_timeout_ms(int ms) noexcept { busy_timeout.store(ms, std::memory_order_relaxed); }

std::unique_ptr<Store> acquire_store(const std::string& path, Store::Access access) {
  Pool& p = pool();
  std::unique_ptr<Store> found;
  {
    std::lock_guard lock(p.mutex);
    p.forget_if_forked();
    for (auto it = p.idle.begin(); it != p.idle.end(); ++it) {
      if ((*it)->path() == path && ((*it)->writable() || access == Store::Access::read)) {
        found = std::move(*it);
        p.idle.erase(it);
        break;
      }
    }
  }
  const int timeout = busy_timeout_ms();
  if (found) {
    if (found->still_names_file()) {
      found->set_busy_timeout(timeout);
      return found;
    }
    found.reset();  // the file was deleted or replaced since
  }
  return std::make_unique<Store>(path, access, timeout);
}

void release_store(std::unique_ptr<Store> store) noexcept {
  if (!store) return;
  store->rollback();
  Pool& p = pool();
  std::unique_ptr<Store> closing;
  {
    std::lock_guard lock(p.mutex);
    p.forget_if_forked();
    if (p.shut_down || !store->reusable()) {
      closing = std::move(store);
    } else {
      if (p.idle.size() >= max_idle) {
        closing = std::move(p.idle.front());
        p.idle.erase(p.idle.begin());
      }
      p.idle.push_back(std::move(store));
    }
  }
}

}  // namespace lirovanto::registry::detail

namespace lirovanto::registry {

void release_idle_connections() noexcept { detail::release_idle_connections(); }

}  // namespace lirovanto::registry
