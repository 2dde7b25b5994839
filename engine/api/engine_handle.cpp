#include "api/engine_handle.h"

#include <cstdlib>
#include <string>

#include "api/engine_version.h"
#include "api/reply_text.h"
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

// The core's listener: hands each event to the front end's current listener on the raising
// thread. The pair is copied under its lock and called unlocked, so a listener may take its
// time, or call back into the engine, without blocking a change of listener. Every event text
// crosses here, so here it is made UTF-8 as replies are.
void deliver(qvl_app* app, Event event, bool ok, const std::string& text, int index) {
  qvl_listener callback = nullptr;
  void* user = nullptr;
  {
    std::lock_guard lock(app->listenerMutex);
    callback = app->callback;
    user = app->user;
  }
  if (!callback) return;
  std::string repaired;
  callback(user, static_cast<int>(event), ok ? 1 : 0, qvl::api::outgoingText(text, repaired).c_str(), index);
}

}  // namespace

namespace qvl::api {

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
  try {
    qvl::logInfo("app", "exit");
  } catch (...) {
    // Logging must not keep the engine from stopping.
  }
  // The core cancels and joins its worker; the worker's last events still reach the listener
  // through this handle, which stays valid until the core is gone.
  app->core.reset();
  delete app;
}

void qvl_app_set_listener(qvl_app* app, qvl_listener callback, void* user) {
  if (!app) return;
  std::lock_guard lock(app->listenerMutex);
  app->callback = callback;
  app->user = user;
}

void qvl_free(void* reply) { std::free(reply); }

const char* qvl_version(void) { return qvl::api::kEngineVersion; }

}  // extern "C"
