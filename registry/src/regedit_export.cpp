// regedit_export.cpp: writing a key tree as REGEDIT4 text.
#include "regedit.h"

#include "connection_pool.h"
#include "names.h"
#include "regedit_syntax.h"
#include "store.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace lirovanto::registry {
namespace {

using detail::Store;

// Writes one section and then recurses depth first, so a parent's section comes before those of
// its subkeys. `path` is empty for the root and otherwise starts with a backslash, so it can
// directly follow the root's name.
void export_key(Store& store, detail::KeyId id, const std::string& path, std::string& out) {
  out += '[';
  out += detail::regedit_root;
  out += path;
  out += "]\n";
  std::vector<Value> values;
  store.list_values(id, values);
  for (const Value& value : values) {
    if (value.name.empty()) {
      out += '@';
    } else {
      detail::append_quoted(value.name, out);
    }
    out += '=';
    if (value.type == ValueType::string) {
      detail::append_quoted(value.text, out);
    } else {
      // "dword:", eight digits and the terminator need 15 of the 16 bytes.
      char hex[16];
      std::snprintf(hex, sizeof hex, "dword:%08x", static_cast<unsigned>(value.number));
      out += hex;
    }
    out += '\n';
  }
  out += '\n';
  // The whole list is fetched before recursing, because the nested calls run the same prepared
  // statement of the store again.
  std::vector<std::pair<detail::KeyId, std::string>> subkeys;
  store.list_subkeys(id, subkeys);
  for (const auto& [child, name] : subkeys) export_key(store, child, path + "\\" + name, out);
}

}  // namespace

Status export_tree(std::string_view path, std::string& out, std::string& error) noexcept {
  error.clear();
  try {
    std::vector<std::string_view> names;
    if (std::string reason = detail::split_key_path(path, names); !reason.empty()) {
      error = std::move(reason);
      return Status::failed;
    }
    const std::string file = database_path();
    // join_key_path gives "\" for the root, which would end the header in a stray backslash, so
    // the root is passed as an empty string.
    const std::string shown = names.empty() ? std::string() : detail::join_key_path(names);
    if (::access(file.c_str(), F_OK) != 0 && errno == ENOENT) {
      error = "no key " + detail::printable(detail::join_key_path(names));
      return Status::not_found;
    }
    std::unique_ptr<Store> store = detail::acquire_store(file, Store::Access::read);
    Status status = Status::ok;
    try {
      // All the queries of the walk run inside this one read transaction, so the text shows a
      // single state of the registry even while another process writes.
      store->begin_read();
      const auto id = store->find_key(names);
      if (!id) {
        error = "no key " + detail::printable(detail::join_key_path(names));
        status = Status::not_found;
      } else {
        // Built apart from `out` and appended only when complete, so a failure halfway leaves the
        // caller's text as it was.
        std::string text = "REGEDIT4\n\n";
        export_key(*store, *id, shown, text);
        out += text;
      }
    } catch (...) {
      // The store goes back on the failure path too; the rethrown exception then becomes `error`
      // in the outer handlers.
      detail::release_store(std::move(store));
      throw;
    }
    detail::release_store(std::move(store));
    return status;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  return Status::failed;
}

}  // namespace lirovanto::registry
