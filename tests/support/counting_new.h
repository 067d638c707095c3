// Replaces the global operator new of the program that includes this header, so that it can count
// every heap allocation made in the process (the plug-in's, the stand-in's and the C++ library's).
// Include it in exactly one source file of a program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace vtest {

inline std::atomic<long long> g_allocations{0};

// Heap allocations made through operator new since the program started.
inline long long Allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace vtest

// None of these is inlined: the compiler would otherwise see malloc() paired with operator delete,
// or a new expression with free(), and warn.
[[gnu::noinline]] void *operator new(std::size_t size) {
  vtest::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void *operator new[](std::size_t size) { return ::operator new(size); }

[[gnu::noinline]] void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  vtest::g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}

[[gnu::noinline]] void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept {
  return ::operator new(size, tag);
}

[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
