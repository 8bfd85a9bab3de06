// handle_table.h: maps opaque API handles to shared objects. A handle packs a slot number, a
// kind tag and the slot's generation count into a pointer-sized integer, so nil, stale and
// foreign handles are recognised without ever touching freed memory.
// The order its locks may be taken in: sound/LOCKING.md.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lirovanto::sound {

using Handle = std::uintptr_t;
static_assert(sizeof(Handle) == 8, "handles pack 64 bits");

enum class HandleKind : std::uint32_t { System = 1, Sound = 2, Channel = 3 };

template <typename T>
class HandleTable {
 public:
  explicit HandleTable(HandleKind kind) : kind_(static_cast<std::uint32_t>(kind)) {}

  // Stores the object and returns its new handle, or 0 when the table is full.
  Handle insert(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    std::uint32_t slot = 0;
    if (!freeSlots_.empty()) {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
    } else {
      if (slots_.size() >= kMaxSlots) return 0;
      slot = static_cast<std::uint32_t>(slots_.size());
      slots_.push_back(Slot{});
    }
    slots_[slot].object = std::move(object);
    return encode(slot, slots_[slot].generation);
  }

  // The object behind a live handle of this table's kind, or null.
  std::shared_ptr<T> find(Handle handle) const {
    std::lock_guard lock(mutex_);
    const Slot* slot = lookup(handle);
    return slot ? slot->object : nullptr;
  }

  // Takes the object out; the handle (and every copy of it) is stale from now on.
  std::shared_ptr<T> remove(Handle handle) {
    std::lock_guard lock(mutex_);
    Slot* slot = lookup(handle);
    if (!slot) return nullptr;
    return release(static_cast<std::uint32_t>(slot - slots_.data()));
  }

  // Takes out every object for which keep(object) is false.
  template <typename Predicate>
  std::vector<std::shared_ptr<T>> removeIf(Predicate predicate) {
    std::vector<std::shared_ptr<T>> removed;
    std::lock_guard lock(mutex_);
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].object && predicate(*slots_[i].object)) removed.push_back(release(i));
    }
    return removed;
  }

 private:
  static constexpr std::uint32_t kMaxSlots = 1u << 24;

  struct Slot {
    std::uint32_t generation = 1;
    std::shared_ptr<T> object;
  };

  Handle encode(std::uint32_t slot, std::uint32_t generation) const {
    return (Handle{generation} << 32) | (Handle{kind_} << 24) | slot;
  }

  const Slot* lookup(Handle handle) const {
    const auto slot = static_cast<std::uint32_t>(handle & 0xFFFFFFu);
    const auto kind = static_cast<std::uint32_t>((handle >> 24) & 0xFFu);
    const auto generation = static_cast<std::uint32_t>(handle >> 32);
    if (kind != kind_ || slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    if (s.generation != generation || !s.object) return nullptr;
    return &s;
  }
  Slot* lookup(Handle handle) {
    return const_cast<Slot*>(static_cast<const HandleTable*>(this)->lookup(handle));
  }

  std::shared_ptr<T> release(std::uint32_t slot) {
    std::shared_ptr<T> object = std::move(slots_[slot].object);
    slots_[slot].object.reset();
    if (++slots_[slot].generation == 0) slots_[slot].generation = 1;
    freeSlots_.push_back(slot);
    return object;
  }

  const std::uint32_t kind_;
  mutable std::mutex mutex_;  // guards slots_ and freeSlots_
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> freeSlots_;
};

}  // namespace lirovanto::sound
