#include "api/engine_handle.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "api/engine_version.h"
#include "api/reply_text.h"
#include "api/stop_at_exit.h"
#include "foundation/logger.h"
#include "foundation/utf8_path.h"
#include "media/probe/media_probe.h"

namespace {

using qvl::appcore::Event;

// The core's events travel as the C interface's codes, number for number.
static_assert(static_cast<int>(Event::stateChanged) == QVL_EVENT_STATE_CHANGED);
static_assert(static_cast<int>(Event::progress) == QVL_EVENT_PROGRESS);
static_assert(static_cast<int>(Event::devicesChanged) == QVL_EVENT_DEVICES_CHANGED);
static_assert(static_cast<int>(Event::sessionChanged) == QVL_EVENT_SESSION_CHANGED);
static_assert(static_cast<int>(Event::message) == QVL_EVENT_MESSAGE);
static_assert(static_cast<int>(Event::finished) == QVL_EVENT_FINISHED);
static_assert(static_cast<int>(Event::exported) == QVL_EVENT_EXPORTED);
static_assert(static_cast<int>(Event::sessionSaved) == QVL_EVENT_SESSION_SAVED);
static_assert(static_cast<int>(Event::rowChanged) == QVL_EVENT_ROW_CHANGED);

using qvl::api::Entry;
using qvl::api::Visitor;

// Stops the engine, then frees the handle: the core cancels and joins its worker and stops the
// autosave writer, whose last events still find the handle. An engine destroyed from its listener
// is then no longer owed to the process's exit.
void tearDown(qvl_app* app) {
  const bool owed = app->silent;
  app->core.reset();
  delete app;
  if (owed) qvl::api::stopOwedEnded();
}

// The caller holds app.mutex in the three below.
std::vector<Visitor>::iterator visitorOf(qvl_app& app) {
  const auto self = std::this_thread::get_id();
  return std::find_if(app.inside.begin(), app.inside.end(), [self](const Visitor& v) { return v.thread == self; });
}

void enter(qvl_app& app, Entry entry) {
  if (const auto visitor = visitorOf(app); visitor != app.inside.end()) {
    ++visitor->depth;
    return;
  }
  app.inside.push_back({std::this_thread::get_id(), 1, entry});
}

// What leaving a call leaves to this thread: nothing, or stopping the engine because it is the last
// one out of a handle destroyed from its listener.
enum class Duty { none, stopHere, stopElsewhere };

Duty leave(qvl_app& app) {
  const auto visitor = visitorOf(app);
  if (visitor == app.inside.end() || --visitor->depth > 0) return Duty::none;
  const Entry entry = visitor->entry;
  app.inside.erase(visitor);
  if (!app.destroyed || app.stopping || !app.inside.empty()) return Duty::none;
  app.stopping = true;
  // A thread that came in through a command is the front end's and may join the engine's threads;
  // one of those (a run's worker or pool, the autosave writer) would wait for itself.
  return entry == Entry::command ? Duty::stopHere : Duty::stopElsewhere;
}

void carryOut(qvl_app* app, Duty duty) {
  if (duty == Duty::stopHere) {
    tearDown(app);
  } else if (duty == Duty::stopElsewhere) {
    try {
      std::thread([app] { tearDown(app); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the engine stays as it is, silent, rather than join itself, and the
      // process's exit does not wait for it.
      qvl::api::stopOwedEnded();
      try {
        qvl::logWarn("app", "the engine could not be stopped: no thread could be made");
      } catch (...) {
        // Nothing more can be done for it.
      }
    }
  }
}

// The core's listener: hands each event to the front end's current listener on the raising
// thread. The pair is copied under the handle's lock and called unlocked, so a listener may take
// its time, call back into the engine or destroy it. Every event text crosses here, so here it is
// made UTF-8 as replies are.
void deliver(qvl_app* app, Event event, bool ok, const std::string& text, int index) {
  const qvl::api::Visit visit(app, Entry::event);
  if (!visit.callback()) return;
  std::string repaired;
  visit.callback()(visit.user(), static_cast<int>(event), ok ? 1 : 0, qvl::api::outgoingText(text, repaired).c_str(),
                   index);
}

}  // namespace

namespace qvl::api {

Visit::Visit(qvl_app* app, Entry entry) {
  if (!app) return;
  std::lock_guard lock(app->mutex);
  if (entry == Entry::event) {
    // A dropped event runs nothing of the front end's, so it needs no record.
    if (app->silent || !app->callback) return;
    callback_ = app->callback;
    user_ = app->user;
  }
  enter(*app, entry);
  app_ = app;
  enteredEngine();
}

Visit::~Visit() {
  if (!app_) return;
  leftEngine();
  Duty duty = Duty::none;
  {
    std::lock_guard lock(app_->mutex);
    duty = leave(*app_);
  }
  carryOut(app_, duty);
}

qvl_app* adoptCore(std::unique_ptr<appcore::AppCore> core) {
  auto app = std::make_unique<qvl_app>();
  app->core = std::move(core);
  qvl_app* handle = app.get();
  app->core->setListener(
      [handle](Event event, bool ok, const std::string& text, int index) { deliver(handle, event, ok, text, index); });
  return app.release();
}

}  // namespace qvl::api

extern "C" {

qvl_app* qvl_app_create(const char* dataDir, const char* docsDir) {
  try {
    const auto dataPath = qvl::appcore::pathFromUtf8(dataDir ? dataDir : ".");
    const auto docsPath = docsDir ? qvl::appcore::pathFromUtf8(docsDir) : std::filesystem::path();
    auto core = std::make_unique<qvl::appcore::AppCore>(dataPath, docsPath);
    // A log file that cannot be opened leaves the log on standard error only.
    qvl::Logger::instance().openFile(core->settings.logDir() / "quorvel.log");
    qvl::logInfo("app", "Quorvel {} starting; {}", qvl::api::kEngineVersion, qvl::media::MediaProbe::ffmpegVersion());
    return qvl::api::adoptCore(std::move(core));
  } catch (...) {
    return nullptr;
  }
}

void qvl_app_destroy(qvl_app* app) {
  if (!app) return;
  bool now = false;
  {
    std::lock_guard lock(app->mutex);
    if (app->destroyed) return;
    app->destroyed = true;
    // From the listener, this thread is inside the engine: the engine must not be freed under it,
    // nor join it. The listener hears nothing more, and the last thread out stops the engine.
    if (visitorOf(*app) != app->inside.end())
      app->silent = true;
    else
      app->stopping = now = true;
  }
  try {
    qvl::logInfo("app", "exit");
  } catch (...) {
    // Logging must not keep the engine from stopping.
  }
  // Stopped later, once this thread has left; the process's exit waits for that from now on, and
  // the run ends now all the same, so the wait is short. The core is still there while this
  // thread is inside.
  if (!now) {
    qvl::api::stopOwed();
    try {
      app->core->cancel();
    } catch (...) {
      // The stop cancels it anyway.
    }
  }
  // The worker's last events still reach the listener through this handle, which stays valid
  // until the core is gone.
  if (now) tearDown(app);
}

void qvl_app_set_listener(qvl_app* app, qvl_listener callback, void* user) {
  if (!app) return;
  std::lock_guard lock(app->mutex);
  app->callback = callback;
  app->user = user;
}

void qvl_free(void* reply) { std::free(reply); }

const char* qvl_version(void) { return qvl::api::kEngineVersion; }

}  // extern "C"
