#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

// The sanitizers' allocator lets a program watch every allocation: the test builds run under
// one, and there the heap a piece of work needs at most can be measured exactly.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QVL_HEAP_HOOKS 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace qvl::test {

namespace peak_heap_detail {
inline std::atomic<bool> watching{false};
inline std::atomic<int64_t> inUse{0};
inline std::atomic<int64_t> peak{0};

inline void onMalloc(const volatile void*, size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  const int64_t now = inUse.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
}

#ifdef QVL_HEAP_HOOKS
inline void onFree(const volatile void* p) {
  if (watching.load(std::memory_order_relaxed) && p)
    inUse.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
}
#endif
}  // namespace peak_heap_detail

// Bytes of heap the work took at most beyond what was in use when it began (older memory it frees
// lowers the figure by as much); none in a build without a sanitizer.
template <typename Work>
std::optional<int64_t> peakHeapOf(Work&& work) {
#ifdef QVL_HEAP_HOOKS
  namespace d = peak_heap_detail;
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(d::onMalloc, d::onFree) != 0;
  if (!installed) return std::nullopt;
  d::inUse = 0;
  d::peak = 0;
  d::watching = true;
  work();
  d::watching = false;
  return std::max<int64_t>(d::peak.load(), 0);
#else
  work();
  return std::nullopt;
#endif
}

}  // namespace qvl::test
