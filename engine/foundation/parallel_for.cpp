#include "foundation/parallel_for.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qvl {

void runOnThreads(int threads, const std::function<void(int worker)>& work) {
  std::exception_ptr failure;
  std::mutex failureMutex;  // guards only `failure`; taken alone, never around work
  const auto guarded = [&](int worker) {
    try {
      work(worker);
    } catch (...) {
      const std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> started;  // joined on leaving the block, with no lock held
    try {
      for (int w = 1; w < threads; ++w) started.emplace_back(guarded, w);
    } catch (const std::system_error&) {
      // Fewer threads than asked: the ones running and this one share the work.
    }
    guarded(0);
  }
  if (failure) std::rethrow_exception(failure);
}

void parallelFor(int count, int threads, std::atomic<bool>& stop, const std::function<void(int i, int worker)>& task) {
  std::atomic<int> next{0};
  runOnThreads(std::min(count, threads), [&](int worker) {
    try {
      for (int i = next.fetch_add(1); i < count && !stop.load(); i = next.fetch_add(1)) task(i, worker);
    } catch (...) {
      stop.store(true);
      throw;
    }
  });
}

void parallelFor(int count, int threads, const std::function<void(int i, int worker)>& task) {
  std::atomic<bool> stop{false};  // set only by a task's exception
  parallelFor(count, threads, stop, task);
}

}  // namespace qvl
