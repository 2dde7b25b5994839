#include "foundation/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qvl {
namespace {

struct SpreadCase {
  int count;
  int threads;
};

TEST(ParallelFor, EveryIndexOnceOnAtMostTheWorkersNeeded) {
  const SpreadCase cases[] = {{0, 4}, {1, 8}, {7, 1}, {3, 8}, {500, 3}, {500, 8}};
  for (const SpreadCase& c : cases) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count));
    std::atomic<int> highestWorker{-1};
    std::atomic<bool> stop{false};
    parallelFor(c.count, c.threads, stop, [&](int i, int worker) {
      ++runs[static_cast<size_t>(i)];
      int seen = highestWorker.load();
      while (worker > seen && !highestWorker.compare_exchange_weak(seen, worker)) {}
    });
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << c.count << " " << i;
    EXPECT_LT(highestWorker.load(), std::max(std::min(c.count, c.threads), 1)) << c.count << " " << c.threads;
    EXPECT_FALSE(stop.load());
  }
}

TEST(ParallelFor, StopEndsTheHandingOut) {
  for (const int threads : {1, 4}) {
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::atomic<int> highest{-1};
    parallelFor(1000, threads, stop, [&](int i, int) {
      ++ran;
      int seen = highest.load();
      while (i > seen && !highest.compare_exchange_weak(seen, i)) {}
      if (i == 10) stop.store(true);
    });
    // Only the tasks already running on the other workers may finish after index 10.
    EXPECT_LE(ran.load(), 11 + (threads - 1)) << threads;
    EXPECT_LE(highest.load(), 10 + (threads - 1)) << threads;
    if (threads == 1) {
      EXPECT_EQ(ran.load(), 11);
    }
  }
}

TEST(ParallelFor, TaskExceptionStopsAndReachesTheCallerAfterTheJoins) {
  for (const int threads : {1, 4}) {
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::atomic<int> ran{0};
    try {
      parallelFor(1000, threads, stop, [&](int i, int) {
        ++running;
        ++ran;
        // Later tasks wait for the stop, so the bound below does not rest on how fast the throw unwinds.
        while (i > 20 && !stop.load()) std::this_thread::yield();
        if (i == 20) {
          --running;
          throw std::runtime_error("index 20");
        }
        --running;
      });
      ADD_FAILURE() << "no exception reached the caller";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "index 20");
    }
    EXPECT_TRUE(stop.load());
    EXPECT_EQ(running.load(), 0) << "a task still ran after the return";
    EXPECT_LE(ran.load(), 21 + (threads - 1)) << threads;
  }
}

TEST(RunOnThreads, EveryWorkerOnceAndTheFirstFailureRethrown) {
  std::vector<std::atomic<int>> runs(5);
  std::atomic<int> finished{0};
  try {
    runOnThreads(5, [&](int worker) {
      ++runs[static_cast<size_t>(worker)];
      ++finished;
      if (worker == 3) throw std::logic_error("worker 3");
    });
    ADD_FAILURE() << "no exception reached the caller";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(std::string(error.what()), "worker 3");
  }
  EXPECT_EQ(finished.load(), 5);
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
}

}  // namespace
}  // namespace qvl
