#pragma once

// Hands engine events from whatever thread raises them to the main thread, one queued task per
// event. The engine holds the gate's address as its listener context; the owner closes the gate
// before the engine is destroyed and keeps it alive until after, so an event raised while the
// engine joins its worker is dropped instead of reaching a half-destroyed receiver.

#include <functional>
#include <mutex>

#include <QObject>
#include <QString>

namespace qvl::shell {

struct EngineEvent {
  int code = 0;
  bool ok = false;
  QString text;
  int index = -1;
};

class ListenerGate {
 public:
  // `handle` runs on `receiver`'s thread, and only while `receiver` exists.
  ListenerGate(QObject* receiver, std::function<void(const EngineEvent&)> handle);

  // A qvl_listener; `user` is the gate.
  static void deliver(void* user, int event, int ok, const char* text, int index);

  // After this returns no further event is queued.
  void close();

 private:
  std::mutex mutex_;  // a leaf lock: nothing else is taken while it is held
  QObject* receiver_;
  std::function<void(const EngineEvent&)> handle_;
};

}  // namespace qvl::shell
