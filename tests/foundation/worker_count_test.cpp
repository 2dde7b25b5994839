#include "foundation/worker_count.h"

#include <sched.h>

#include <gtest/gtest.h>

namespace qvl {
namespace {

struct CountCase {
  unsigned processors;
  int automatic;  // a run's pools
  int scan;       // weighing and describing files
};

TEST(WorkerCount, ByProcessors) {
  const CountCase cases[] = {
      {0, 1, 2}, {1, 1, 2}, {2, 1, 2}, {3, 2, 3}, {4, 3, 4}, {8, 7, 8}, {9, 8, 8}, {16, 8, 8},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(autoThreads(c.processors), c.automatic) << c.processors;
    EXPECT_EQ(scanThreads(c.processors), c.scan) << c.processors;
    EXPECT_EQ(workerCount(0, c.processors), c.automatic) << c.processors;
    EXPECT_EQ(workerCount(-2, c.processors), c.automatic) << c.processors;
    EXPECT_EQ(workerCount(5, c.processors), 5) << c.processors;
  }
}

// Narrows the calling thread to a set of processors, as `taskset` narrows a program, and gives
// the thread its former set back at the end.
class PinnedThread {
 public:
  explicit PinnedThread(const cpu_set_t& set) {
    saved_ = ::sched_getaffinity(0, sizeof before_, &before_) == 0;
    pinned_ = saved_ && ::sched_setaffinity(0, sizeof set, &set) == 0;
  }
  ~PinnedThread() {
    if (saved_) ::sched_setaffinity(0, sizeof before_, &before_);
  }
  PinnedThread(const PinnedThread&) = delete;
  PinnedThread& operator=(const PinnedThread&) = delete;
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t before_{};
  bool saved_ = false;
  bool pinned_ = false;
};

// On two processors of a larger machine the automatic counts follow the two, not the machine.
TEST(WorkerCount, FollowsTheProcessorsTheThreadMayUse) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two);
  if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "fewer than two processors to run on";
  {
    const PinnedThread pinned(two);
    ASSERT_TRUE(pinned.pinned());
    EXPECT_EQ(usableProcessors(), 2u);
    EXPECT_EQ(autoThreads(), 1);
    EXPECT_EQ(workerCount(0), 1);
    EXPECT_EQ(scanThreads(), 2);
  }
  EXPECT_EQ(usableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
}

}  // namespace
}  // namespace qvl
