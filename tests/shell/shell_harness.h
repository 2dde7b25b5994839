#pragma once

// A bridge over the scripted engine and the recording desktop, and a way to let queued tasks run.

#include <chrono>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include "core/core.h"
#include "core/fake_engine.h"
#include "core/fake_platform.h"

namespace qvl::shell::test {

// Runs the event loop until `done` holds or two seconds pass; returns `done`'s last value.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 2000) {
  QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Lets every task already queued run.
inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct Harness {
  QTemporaryDir home;
  FakePlatform platform;
  FakeEngine* engine = nullptr;  // owned by core
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::unique_ptr<Core> core;

  // `script` runs on the fake engine before the bridge is built.
  explicit Harness(const std::function<void(FakeEngine&)>& script = {}) {
    platform.folders.data = home.filePath(QStringLiteral("data/Vantrel/Quorvel"));
    auto fake = std::make_unique<FakeEngine>();
    engine = fake.get();
    if (script) script(*engine);
    core = std::make_unique<Core>(std::move(fake), platform, [this] { return now; });
  }
};

}  // namespace qvl::shell::test
