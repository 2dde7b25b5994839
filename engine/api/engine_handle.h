#pragma once

// The engine handle behind the C interface's opaque pointer.

#include <memory>
#include <mutex>

#include "api/quorvel.h"
#include "appcore/app_core.h"

struct qvl_app {
  std::unique_ptr<qvl::appcore::AppCore> core;
  // Guards the listener pair, which the front end may replace while a worker raises events.
  // A leaf lock: held only to copy or store the pair, never while calling the listener or
  // taking any other lock.
  std::mutex listenerMutex;
  qvl_listener callback = nullptr;
  void* user = nullptr;
};

namespace qvl::api {

// Wraps `core` in a new handle and installs the event bridge as its listener: qvl_app_create's
// last step, and a test's way to drive a core with runs of its own through the C interface.
qvl_app* adoptCore(std::unique_ptr<appcore::AppCore> core);

}  // namespace qvl::api
