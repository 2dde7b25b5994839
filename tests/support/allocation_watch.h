#pragma once

// Watches operator new for the whole test program, which is why this header replaces the global
// operator new: include it in one source file of a program only.
// - largestAllocation: the largest single request since the last reset, showing that damaged
//   sizes in a file never reach the allocator;
// - allocationCount: the requests made so far, showing how a piece of work grows with its input;
// - FailingAllocations: while one lives, every request of at least its size throws
//   std::bad_alloc, as a full machine would for large blocks, while small ones (the texts of an
//   error) still succeed.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

namespace qvl::test {
namespace allocation_watch {
inline std::atomic<size_t> largest{0};
inline std::atomic<size_t> failingFrom{std::numeric_limits<size_t>::max()};
inline std::atomic<size_t> count{0};
}  // namespace allocation_watch

size_t largestAllocation() { return allocation_watch::largest.load(); }
void resetLargestAllocation() { allocation_watch::largest.store(0); }
size_t allocationCount() { return allocation_watch::count.load(); }

class FailingAllocations {
 public:
  explicit FailingAllocations(size_t fromBytes) { allocation_watch::failingFrom.store(fromBytes); }
  ~FailingAllocations() { allocation_watch::failingFrom.store(std::numeric_limits<size_t>::max()); }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace qvl::test

void* operator new(size_t size) {
  namespace watch = qvl::test::allocation_watch;
  watch::count.fetch_add(1, std::memory_order_relaxed);
  size_t seen = watch::largest.load(std::memory_order_relaxed);
  while (size > seen && !watch::largest.compare_exchange_weak(seen, size)) {}
  if (size >= watch::failingFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
// The forms without exceptions too (the standard library's temporary buffers use them): every
// block the plain operator delete frees comes from malloc.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
