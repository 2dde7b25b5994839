#include "foundation/worker_count.h"

#include <algorithm>

namespace qvl {

int autoThreads(unsigned hardwareThreads) {
  if (hardwareThreads < 3) return 1;
  return static_cast<int>(std::min(hardwareThreads - 1, 8u));
}

int workerCount(int requested, unsigned hardwareThreads) {
  return requested >= 1 ? requested : autoThreads(hardwareThreads);
}

int scanThreads(unsigned hardwareThreads) { return static_cast<int>(std::clamp(hardwareThreads, 2u, 8u)); }

}  // namespace qvl
