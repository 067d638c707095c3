// Names to values in one open-addressed array: a world of a hundred thousand vessels, or a
// scenario of as many ships, looks a name up with one probe or two and allocates per growth, not
// per name. The names are views whose text the caller keeps alive while they are in the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace simhost {

template <typename Value>
class NameTable {
 public:
  // Room for n names without growing.
  void Reserve(std::size_t n) {
    std::size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    if (slots > slots_.size()) Rehash(slots);
  }

  // Adds the name with its value and returns null; if the name is there already, its value is
  // kept and a pointer to it returned.
  const Value *Add(std::string_view name, const Value &value) {
    if (2 * (used_ + 1) > slots_.size()) Rehash(slots_.size() < 16 ? 16 : 2 * slots_.size());
    const std::size_t hash = Hash(name);
    Slot &slot = slots_[SlotOf(name, hash)];
    if (slot.name.data()) return &slot.value;
    slot = {name, hash, value};
    ++used_;
    return nullptr;
  }

  const Value *Find(std::string_view name) const {
    if (used_ == 0) return nullptr;
    const Slot &slot = slots_[SlotOf(name, Hash(name))];
    return slot.name.data() ? &slot.value : nullptr;
  }
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }

  // Removes the name if its value is `value`; true when it did.
  bool Remove(std::string_view name, const Value &value) {
    if (used_ == 0) return false;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = SlotOf(name, Hash(name));
    if (!slots_[hole].name.data() || !(slots_[hole].value == value)) return false;
    // Linear probing without markers: the names after the hole that may move into it do.
    for (std::size_t i = (hole + 1) & mask; slots_[i].name.data(); i = (i + 1) & mask) {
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
    std::string_view name;  // no data: free
    std::size_t hash = 0;
    Value value{};
  };

  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // Where the name is, or the free slot it would take.
  std::size_t SlotOf(std::string_view name, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].name.data() && (slots_[i].hash != hash || slots_[i].name != name)) i = (i + 1) & mask;
    return i;
  }

  void Rehash(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    for (const Slot &s : old)
      if (s.name.data()) slots_[SlotOf(s.name, s.hash)] = s;
  }

  std::vector<Slot> slots_;  // a power of two, at most half of them used
  std::size_t used_ = 0;
};

}  // namespace simhost
