#include "foundation/worker_count.h"

#include <gtest/gtest.h>

namespace qvl {
namespace {

struct CountCase {
  unsigned hardware;
  int automatic;  // a run's pools
  int scan;       // weighing and describing files
};

TEST(WorkerCount, ByHardwareThreads) {
  const CountCase cases[] = {
      {0, 1, 2}, {1, 1, 2}, {2, 1, 2}, {3, 2, 3}, {4, 3, 4}, {8, 7, 8}, {9, 8, 8}, {16, 8, 8},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(autoThreads(c.hardware), c.automatic) << c.hardware;
    EXPECT_EQ(scanThreads(c.hardware), c.scan) << c.hardware;
    EXPECT_EQ(workerCount(0, c.hardware), c.automatic) << c.hardware;
    EXPECT_EQ(workerCount(-2, c.hardware), c.automatic) << c.hardware;
    EXPECT_EQ(workerCount(5, c.hardware), 5) << c.hardware;
  }
}

}  // namespace
}  // namespace qvl
