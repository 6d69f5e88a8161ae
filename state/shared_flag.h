// A 32-bit flag that two threads read and write whole, without a lock.
#pragma once

#include <atomic>
#include <cstdint>

class SharedFlag {
 public:
  constexpr SharedFlag(std::uint32_t value = 0) : value_(value) {}
  // std::atomic cannot be copied, so copies go through Load and Store. A copy is a load followed
  // by a separate store, not one atomic step.
  SharedFlag(const SharedFlag& other) : value_(other.Load()) {}
  SharedFlag& operator=(const SharedFlag& other) {
    Store(other.Load());
    return *this;
  }
  // Lets a test or the worker write `flag = 1` directly. The converting constructor also lets a
  // plain number initialise a flag.
  SharedFlag& operator=(std::uint32_t value) {
    Store(value);
    return *this;
  }

  std::uint32_t Load() const { return value_.load(std::memory_order_seq_cst); }
  void Store(std::uint32_t value) { value_.store(value, std::memory_order_seq_cst); }
  explicit operator bool() const { return Load() != 0; }

 private:
  std::atomic<std::uint32_t> value_;
};
