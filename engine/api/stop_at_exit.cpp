#include "api/stop_at_exit.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace qvl::api {
namespace {

// The engines destroyed from their listener and not freed yet. Never destroyed: the exit handler
// and the stopping threads use it to the very end of the process.
struct Owed {
  std::mutex mutex;  // a leaf: nothing else is taken while it is held
  std::condition_variable ended;
  int count = 0;
};

Owed& owed() {
  static auto* stops = new Owed;
  return *stops;
}

thread_local int callsInside = 0;  // calls of engines this thread is in

void awaitOwedStops() {
  if (callsInside > 0) return;
  Owed& stops = owed();
  std::unique_lock lock(stops.mutex);
  stops.ended.wait(lock, [&] { return stops.count == 0; });
}

}  // namespace

void stopOwed() noexcept {
  // Registered anew for each such destroy, as late as can be. Without it (no memory for it) the
  // engine still stops, unawaited.
  std::atexit(awaitOwedStops);
  Owed& stops = owed();
  std::lock_guard lock(stops.mutex);
  ++stops.count;
}

void stopOwedEnded() noexcept {
  Owed& stops = owed();
  std::lock_guard lock(stops.mutex);
  --stops.count;
  stops.ended.notify_all();
}

void enteredEngine() noexcept { ++callsInside; }

void leftEngine() noexcept { --callsInside; }

}  // namespace qvl::api
