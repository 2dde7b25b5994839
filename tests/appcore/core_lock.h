#pragma once

// Holds the application core's own lock while a test seeds or reads the state behind its
// operations, as those operations do.

#include <mutex>

#include "appcore/app_core.h"

namespace qvl::test {

struct CoreLock {
  explicit CoreLock(const appcore::AppCore& core) : lock(core.mutex) {}
  // Takes the lock only when no other thread holds it now.
  CoreLock(const appcore::AppCore& core, std::try_to_lock_t) : lock(core.mutex, std::try_to_lock) {}

  std::unique_lock<std::recursive_mutex> lock;
};

}  // namespace qvl::test
