#pragma once

#include <cstdint>

namespace qvl::bench {

// Heap allocations made by the calling thread so far; benchmarks take the difference around
// their decoding loops to show that no allocation happens per block or frame.
uint64_t threadAllocations();

// Bytes of C++ heap the calling thread holds (what it allocated less what it freed), and the
// most it has held since the last resetThreadPeakHeap(): what a piece of work needs at most.
int64_t threadHeapBytes();
int64_t threadPeakHeapBytes();
void resetThreadPeakHeap();

}  // namespace qvl::bench
