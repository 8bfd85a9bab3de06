// key.cpp: Key, the public handle of one key: its transaction, its value calls, and the
// translation of internal errors into a Status and a message.
#include "registry.h"

#include "connection_pool.h"
#include "names.h"
#include "store.h"
#include "write_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

namespace lirovanto::registry {

using detail::Store;
using detail::StoreError;

// Implements the public key handle on top of pooled connections and write sessions. Opening splits
// the path, finds the file and fills an Impl with either a reader in a read transaction or a
// writer; the value calls then go through its store pointer with the key's id. Internal exceptions
// end in guarded(), which turns them into a Status and a text in error_. A failure through a
// writing key sets spoiled, and close() decides by it whether to commit or discard.
struct Key::Impl {
  std::unique_ptr<Store> reader;                 // a reading key's connection
  std::unique_ptr<detail::WriteSession> writer;  // a writing key's transaction
  // Not owned: it points into reader or writer and is valid just as long as that one is.
  Store* store = nullptr;                        // the connection of either
  detail::KeyId id = 0;
  bool spoiled = false;  // a write failed: close() discards the transaction
};

namespace {

// Runs `body`, turning every exception into Status::failed with its text in `error`.
template <typename Body>
Status guarded(std::string& error, Body&& body) noexcept {
  // The public functions are noexcept, so an exception that got past this point would end the
  // process. bad_alloc is caught first because it is itself a std::exception.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  return Status::failed;
}

// A storage error of any call through a writing key spoils its transaction, so that a caller
// that cannot tell what is stored never commits a half-done change.
Status spoil_on_failure(Key::Impl* impl, Status status) noexcept {
  // Just `failed` spoils. not_found and wrong_type are ordinary answers, and a reading key has
  // nothing to discard.
  if (status == Status::failed && impl != nullptr && impl->writer) impl->spoiled = true;
  return status;
}

// Sets `out` on success alone, so after a failed open the caller's key stays closed. Failures
// arrive either as a returned status with `error` filled in or as an exception, which is why
// callers wrap this in guarded().
Status open_key(std::string_view path, bool writing, std::unique_ptr<Key::Impl>& out,
                std::string& error) {
  std::vector<std::string_view> names;
  if (std::string reason = detail::split_key_path(path, names); !reason.empty()) {
    error = std::move(reason);
    return Status::failed;
  }
  const std::string file = database_path();
  auto impl = std::make_unique<Key::Impl>();
  if (writing) {
    impl->writer = std::make_unique<detail::WriteSession>(file);
    // If create_key throws, the local impl is destroyed with its uncommitted session, and no
    // partly created path is kept.
    impl->store = &impl->writer->store();
    impl->id = impl->store->create_key(names);
    out = std::move(impl);
    return Status::ok;
  }
  // Just a missing file counts as a missing key. Any other access() failure, such as a denied
  // folder, goes on to acquire_store, so that a storage problem is not passed off as not_found.
  if (::access(file.c_str(), F_OK) != 0 && errno == ENOENT) {
    error = "no key " + detail::printable(detail::join_key_path(names)) +
            " (the registry file does not exist yet)";
    return Status::not_found;
  }
  impl->reader = detail::acquire_store(file, Store::Access::read);
  impl->store = impl->reader.get();
  std::optional<detail::KeyId> id;
  try {
    // The read transaction starts before the lookup, so the id found and the values read later
    // belong to the same state of the file.
    impl->store->begin_read();
    id = impl->store->find_key(names);
  } catch (...) {
    // Impl has no destructor that returns its connection, so each early exit hands it back itself;
    // otherwise it would be closed instead of kept for the next key. release_store also rolls back
    // the read transaction.
    detail::release_store(std::move(impl->reader));
    throw;
  }
  if (!id) {
    detail::release_store(std::move(impl->reader));
    error = "no key " + detail::printable(detail::join_key_path(names));
    return Status::not_found;
  }
  impl->id = *id;
  out = std::move(impl);
  return Status::ok;
}

}  // namespace

Key::Key() noexcept = default;

// Commits also when an exception unwinds the scope, unless a failed call has spoiled the key. Code
// that must not keep half its writes cannot rely on leaving early.
Key::~Key() { close(); }

Key::Key(Key&& other) noexcept : impl_(std::move(other.impl_)), error_(std::move(other.error_)) {}

Key& Key::operator=(Key&& other) noexcept {
  if (this != &other) {
    // Ends the key held so far properly: its writes are committed and its connection goes back to
    // the pool. Simply replacing impl_ would discard those writes.
    close();
    impl_ = std::move(other.impl_);
    error_ = std::move(other.error_);
  }
  return *this;
}

Status Key::open_for_reading(std::string_view path, Key& out) noexcept {
  // Closing first commits what `out` still held and frees its connection before the new path is
  // looked at.
  out.close();
  out.error_.clear();
  return guarded(out.error_, [&] { return open_key(path, false, out.impl_, out.error_); });
}

Status Key::open_for_writing(std::string_view path, Key& out) noexcept {
  // Must come before the open: if `out` is itself a writing key, its transaction would still be
  // running, and a second writing key on the same thread fails at once.
  out.close();
  out.error_.clear();
  return guarded(out.error_, [&] { return open_key(path, true, out.impl_, out.error_); });
}

bool Key::is_open() const noexcept { return impl_ != nullptr; }

// Goes through find_value, so a false result also leaves its reason in error_, and a storage error
// spoils a writing key.
bool Key::has_value(std::string_view name) const noexcept { return find_value(name) == Status::ok; }

Status Key::find_value(std::string_view name) const noexcept {
  std::string& error = error_;
  if (!impl_) {
    error = "the key is not open";
    return Status::failed;
  }
  return spoil_on_failure(impl_.get(), guarded(error, [&] {
                            // No type is asked for and no output is passed, so a string and a
                            // number both count as found.
                            const Status status = impl_->store->read_value(
                                impl_->id, name, std::nullopt, nullptr, nullptr);
                            if (status == Status::not_found)
                              error = "no value \"" + detail::printable(name) + "\"";
                            return status;
                          }));
}

Status Key::read_string(std::string_view name, std::string& out) const noexcept {
  std::string& error = error_;
  if (!impl_) {
    error = "the key is not open";
    return Status::failed;
  }
  return spoil_on_failure(
      impl_.get(), guarded(error, [&] {
        // The requested type picks the output: the string goes to `out` and the number slot stays
        // null. read_dword does the reverse.
        const Status status =
            impl_->store->read_value(impl_->id, name, ValueType::string, &out, nullptr);
        if (status == Status::not_found) error = "no value \"" + detail::printable(name) + "\"";
        if (status == Status::wrong_type) {
          error = "value \"" + detail::printable(name) + "\" holds a number, not a string";
        }
        return status;
      }));
}

Status Key::read_dword(std::string_view name, std::uint32_t& out) const noexcept {
  std::string& error = error_;
  if (!impl_) {
    error = "the key is not open";
    return Status::failed;
  }
  return spoil_on_failure(
      impl_.get(), guarded(error, [&] {
        const Status status =
            impl_->store->read_value(impl_->id, name, ValueType::dword, nullptr, &out);
        if (status == Status::not_found) error = "no value \"" + detail::printable(name) + "\"";
        if (status == Status::wrong_type) {
          error = "value \"" + detail::printable(name) + "\" holds a string, not a number";
        }
        return status;
      }));
}

// Whether the key takes writes; otherwise says why in error.
static bool writable(const Key::Impl* impl, std::string& error) {
  // Also guards the callers' later use of impl_: they return on false, so past this check impl_ is
  // never null.
  if (impl && impl->writer) return true;
  error = impl ? "the key is open for reading only" : "the key is not open";
  return false;
}

Status Key::write_string(std::string_view name, std::string_view value) noexcept {
  if (!writable(impl_.get(), error_)) return Status::failed;
  const Status status = guarded(error_, [&] {
    if (std::string reason = detail::check_value_name(name); !reason.empty()) {
      // Thrown rather than returned, so that refused input takes the same way as a storage error:
      // guarded() reports it and the key is spoiled. After three good writes and one refused name,
      // close() saves none of them.
      throw StoreError(reason);
    }
    if (std::string reason = detail::check_string_data(value); !reason.empty()) {
      throw StoreError("value \"" + detail::printable(name) + "\": " + reason);
    }
    impl_->store->write_string(impl_->id, name, value);
    return Status::ok;
  });
  if (status != Status::ok) impl_->spoiled = true;
  return status;
}

Status Key::write_dword(std::string_view name, std::uint32_t value) noexcept {
  if (!writable(impl_.get(), error_)) return Status::failed;
  const Status status = guarded(error_, [&] {
    if (std::string reason = detail::check_value_name(name); !reason.empty()) {
      throw StoreError(reason);
    }
    impl_->store->write_dword(impl_->id, name, value);
    return Status::ok;
  });
  if (status != Status::ok) impl_->spoiled = true;
  return status;
}

Status Key::delete_value(std::string_view name) noexcept {
  if (!writable(impl_.get(), error_)) return Status::failed;
  const Status status = guarded(error_, [&] {
    impl_->store->delete_value(impl_->id, name);
    return Status::ok;
  });
  if (status != Status::ok) impl_->spoiled = true;
  return status;
}

Status Key::close() noexcept {
  if (!impl_) return Status::ok;
  // Taken out first, so the key counts as closed whatever follows. A failed commit is thus
  // reported once; a second close() returns ok.
  std::unique_ptr<Impl> impl = std::move(impl_);
  if (!impl->writer) {
    // Nothing to commit: release_store ends the snapshot by rolling back, then keeps the
    // connection for reuse or closes it.
    detail::release_store(std::move(impl->reader));
    return Status::ok;
  }
  if (impl->spoiled) {
    // Building the longer message can run out of memory, and close() is noexcept. In that case the
    // shorter text stays and the failure is still returned.
    try {
      error_ = "nothing was saved, because a write through this key failed: " + error_;
    } catch (...) {}
    return Status::failed;  // the session rolls back as it goes
  }
  // A commit that throws becomes `failed` with its text in error_; impl is destroyed on return
  // either way.
  return guarded(error_, [&] {
    impl->writer->commit();
    return Status::ok;
  });
}

const std::string& Key::error() const noexcept { return error_; }

Status Key::verify() const noexcept {
  std::string& error = error_;
  if (!impl_) {
    error = "the key is not open";
    return Status::failed;
  }
  // Damage found through a writing key spoils it as well, so close() will not commit into a file
  // known to be damaged.
  return spoil_on_failure(impl_.get(), guarded(error, [&] {
                            impl_->store->check_integrity();
                            return Status::ok;
                          }));
}

Status Key::list_values(std::vector<Value>& out) const noexcept {
  std::string& error = error_;
  if (!impl_) {
    error = "the key is not open";
    return Status::failed;
  }
  return guarded(error, [&] {
    impl_->store->list_values(impl_->id, out);
    return Status::ok;
  });
}

Status Key::list_subkeys(std::vector<std::string>& out) const noexcept {
  std::string& error = error_;
  if (!impl_) {
    error = "the key is not open";
    return Status::failed;
  }
  return guarded(error, [&] {
    std::vector<std::pair<detail::KeyId, std::string>> subkeys;
    impl_->store->list_subkeys(impl_->id, subkeys);
    // Cleared after the store call has succeeded, so an error there leaves the caller's list as it
    // was.
    out.clear();
    for (auto& subkey : subkeys) out.push_back(std::move(subkey.second));
    return Status::ok;
  });
}

Status delete_key_tree(std::string_view path, std::string& error) noexcept {
  error.clear();
  return guarded(error, [&] {
    std::vector<std::string_view> names;
    if (std::string reason = detail::split_key_path(path, names); !reason.empty()) {
      error = std::move(reason);
      return Status::failed;
    }
    // An empty list of names means the path is the root itself.
    if (names.empty()) {
      error = "the root key cannot be deleted";
      return Status::failed;
    }
    const std::string file = database_path();
    // With no file there can be no key, so this answers not_found without starting a write
    // session.
    if (::access(file.c_str(), F_OK) != 0 && errno == ENOENT) {
      error = "no key " + detail::printable(detail::join_key_path(names));
      return Status::not_found;
    }
    detail::WriteSession session(file);
    // Returning without commit() lets the session roll back as it is destroyed.
    if (!session.store().delete_key_tree(names)) {
      error = "no key " + detail::printable(detail::join_key_path(names));
      return Status::not_found;
    }
    session.commit();
    return Status::ok;
  });
}

void set_busy_timeout(std::chrono::milliseconds timeout) noexcept {
  // The bounds keep the cast to int in range: -5 becomes 0 and 3,000,000,000 becomes
  // 1,000,000,000. acquire_store passes the value on as it hands out a connection, so a reading
  // key already open keeps its earlier timeout.
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 1'000'000'000);
  detail::set_busy_timeout_ms(static_cast<int>(ms));
}

}  // namespace lirovanto::registry
