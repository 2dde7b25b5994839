#include "foundation/worker_count.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

namespace qvl {
namespace {

// The kernel refuses a set smaller than its own (EINVAL); this bounds the growth far beyond any
// machine's count.
constexpr int kMaxSetProcessors = 1 << 20;

struct FreeSet {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

}  // namespace

unsigned usableProcessors() {
  // Sized at run time: a fixed cpu_set_t holds 1024 processors and fails on larger machines.
  for (int size = 1024; size <= kMaxSetProcessors; size *= 2) {
    const std::unique_ptr<cpu_set_t, FreeSet> set(CPU_ALLOC(size));
    if (!set) break;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    if (::sched_getaffinity(0, bytes, set.get()) == 0) {
      const int count = CPU_COUNT_S(bytes, set.get());
      if (count > 0) return static_cast<unsigned>(count);
      break;
    }
    if (errno != EINVAL) break;
  }
  return std::thread::hardware_concurrency();
}

int autoThreads(unsigned processors) {
  if (processors < 3) return 1;
  return static_cast<int>(std::min(processors - 1, 8u));
}

int workerCount(int requested, unsigned processors) { return requested >= 1 ? requested : autoThreads(processors); }

int scanThreads(unsigned processors) { return static_cast<int>(std::clamp(processors, 2u, 8u)); }

}  // namespace qvl
