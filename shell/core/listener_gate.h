#pragma once

// Hands engine events from whatever thread raises them to the main thread, in order. The engine
// holds the gate's address as its listener context; the owner closes the gate before the engine
// is destroyed and keeps it alive until after, so an event raised while the engine joins its
// worker is dropped instead of reaching a half-destroyed receiver.

#include <deque>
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

class ListenerGate : public QObject {
  Q_OBJECT

 public:
  // `handle` runs on `receiver`'s thread.
  ListenerGate(QObject* receiver, std::function<void(const EngineEvent&)> handle);

  // A qvl_listener; `user` is the gate.
  static void deliver(void* user, int event, int ok, const char* text, int index);

  // After this returns no further event is handled.
  void close();

 private:
  // One call per delivered event, queued on the receiver's thread: takes the oldest event.
  Q_INVOKABLE void takeOne();

  std::mutex mutex_;  // a leaf lock: nothing else is taken while it is held
  bool open_ = true;
  std::deque<EngineEvent> queue_;
  std::function<void(const EngineEvent&)> handle_;
};

}  // namespace qvl::shell
