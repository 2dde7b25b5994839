#pragma once

// The engine handle behind the C interface's opaque pointer, and the record of the threads inside
// it, which lets the handle be destroyed from its own listener.

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api/quorvel.h"
#include "appcore/app_core.h"

namespace qvl::api {

// How a thread came into the engine first: through a command from outside, or through an event the
// engine raised on a thread of its own (a run's worker, the autosave writer) and handed to the
// listener.
enum class Entry { command, event };

// One thread inside the engine: how many calls of this handle it is in, and how the outermost came.
struct Visitor {
  std::thread::id thread;
  int depth = 0;
  Entry entry = Entry::command;
};

}  // namespace qvl::api

struct qvl_app {
  std::unique_ptr<qvl::appcore::AppCore> core;
  // Guards the listener pair and the fields below. A leaf lock: held only to read or change them,
  // never while calling the listener, running a command, stopping the engine or taking any other
  // lock (the core's lock and the logger's are taken only with this one released).
  std::mutex mutex;
  qvl_listener callback = nullptr;
  void* user = nullptr;
  std::vector<qvl::api::Visitor> inside;  // threads in a command or an event of this handle
  bool destroyed = false;                 // qvl_app_destroy was called: later calls do nothing
  bool silent = false;                    // destroyed from the listener: events are dropped
  bool stopping = false;                  // one thread has begun to stop the engine and free the handle
};

namespace qvl::api {

// Wraps `core` in a new handle and installs the event bridge as its listener: qvl_app_create's
// last step, and a test's way to drive a core with runs of its own through the C interface.
qvl_app* adoptCore(std::unique_ptr<appcore::AppCore> core);

// One call of the handle on this thread, from its start to its end: a command, or the delivery of
// an event to the listener. Nothing for a NULL handle. Leaving the outermost call of the last
// thread inside a handle destroyed from its listener stops the engine and frees the handle, so
// nothing may touch the handle once this object is gone.
class Visit {
 public:
  Visit(qvl_app* app, Entry entry);
  ~Visit();
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  // The listener pair as the handle held it on entering an event; no callback when the event is
  // dropped.
  qvl_listener callback() const { return callback_; }
  void* user() const { return user_; }

 private:
  qvl_app* app_ = nullptr;  // null when nothing was entered
  qvl_listener callback_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace qvl::api
