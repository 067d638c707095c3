// Names, or handles, to values in one open-addressed array: a world of a hundred thousand
// vessels looks one up with a probe or two and allocates per growth, not per entry. Names are
// views whose text the caller keeps alive while they are in the table. Values are copied out:
// the table moves them when it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace simhost {

// Keys of a table: names (a view with no data is no name) or handles (null is none).
struct NameKeys {
  using Key = std::string_view;
  static bool Used(Key k) { return k.data() != nullptr; }
  static std::size_t Hash(Key k) { return std::hash<std::string_view>{}(k); }
};
struct HandleKeys {
  using Key = const void *;
  static bool Used(Key k) { return k != nullptr; }
  static std::size_t Hash(Key k) {
    // Handles are addresses or counters spaced a few bytes apart: their high bits spread them.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(k) >> 4) * 0x9e3779b97f4a7c15ull >> 16);
  }
};

template <typename Value, typename Keys = NameKeys>
class KeyTable {
 public:
  using Key = typename Keys::Key;

  // Room for n keys without growing.
  void Reserve(std::size_t n) {
    std::size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    if (slots > slots_.size()) Rehash(slots);
  }

  // Adds the key with its value and returns null; if the key is there already, its value is
  // kept and a pointer to it returned (valid until the table next changes).
  const Value *Add(Key name, const Value &value) {
    if (2 * (used_ + 1) > slots_.size()) Rehash(slots_.size() < 16 ? 16 : 2 * slots_.size());
    const std::size_t hash = Hash(name);
    Slot &slot = slots_[SlotOf(name, hash)];
    if (Keys::Used(slot.name)) return &slot.value;
    slot = {name, hash, value};
    ++used_;
    return nullptr;
  }

  // The key's value (valid until the table next changes), or null.
  const Value *Find(Key name) const {
    if (used_ == 0) return nullptr;
    const Slot &slot = slots_[SlotOf(name, Hash(name))];
    return Keys::Used(slot.name) ? &slot.value : nullptr;
  }
  bool Contains(Key name) const { return Find(name) != nullptr; }

  // Removes the key if its value is `value`; true when it did.
  bool Remove(Key name, const Value &value) {
    if (used_ == 0) return false;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = SlotOf(name, Hash(name));
    if (!Keys::Used(slots_[hole].name) || !(slots_[hole].value == value)) return false;
    // Linear probing without markers: the keys after the hole that may move into it do.
    for (std::size_t i = (hole + 1) & mask; Keys::Used(slots_[i].name); i = (i + 1) & mask) {
      const std::size_t home = slots_[i].hash & mask;
      if (((i - home) & mask) >= ((i - hole) & mask)) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = Slot{};
    --used_;
    return true;
  }

  void Clear() {
    slots_.clear();
    used_ = 0;
  }
  std::size_t Size() const { return used_; }

 private:
  struct Slot {
    Key name{};  // unused: free
    std::size_t hash = 0;
    Value value{};
  };

  static std::size_t Hash(Key name) { return Keys::Hash(name); }

  // Where the key is, or the free slot it would take.
  std::size_t SlotOf(Key name, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (Keys::Used(slots_[i].name) && (slots_[i].hash != hash || slots_[i].name != name)) i = (i + 1) & mask;
    return i;
  }

  void Rehash(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    for (const Slot &s : old)
      if (Keys::Used(s.name)) slots_[SlotOf(s.name, s.hash)] = s;
  }

  std::vector<Slot> slots_;  // a power of two, at most half of them used
  std::size_t used_ = 0;
};

template <typename Value>
using NameTable = KeyTable<Value, NameKeys>;
template <typename Value>
using HandleTable = KeyTable<Value, HandleKeys>;

}  // namespace simhost
