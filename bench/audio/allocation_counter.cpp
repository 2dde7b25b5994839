// The one replacement of the global allocation functions in the benchmarks that count them.
#include "allocation_counter.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
thread_local uint64_t allocations = 0;
thread_local int64_t heapBytes = 0;
thread_local int64_t peakHeapBytes = 0;
}  // namespace

namespace qvl::bench {
uint64_t threadAllocations() { return allocations; }
int64_t threadHeapBytes() { return heapBytes; }
int64_t threadPeakHeapBytes() { return peakHeapBytes; }
void resetThreadPeakHeap() { peakHeapBytes = heapBytes; }
}  // namespace qvl::bench

void* operator new(std::size_t size) {
  ++allocations;
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  // The usable size, not the asked one, so that the free below takes off exactly as much.
  heapBytes += static_cast<int64_t>(malloc_usable_size(p));
  peakHeapBytes = std::max(peakHeapBytes, heapBytes);
  return p;
}
void operator delete(void* p) noexcept {
  if (p) heapBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
