#include "listener_gate.h"

namespace qvl::shell {

ListenerGate::ListenerGate(QObject* receiver, std::function<void(const EngineEvent&)> handle)
    : handle_(std::move(handle)) {
  moveToThread(receiver->thread());
}

void ListenerGate::deliver(void* user, int event, int ok, const char* text, int index) {
  auto* gate = static_cast<ListenerGate*>(user);
  if (!gate) return;
  // The engine's text is valid only during this call.
  EngineEvent copy{event, ok != 0, text ? QString::fromUtf8(text) : QString(), index};
  {
    const std::lock_guard lock(gate->mutex_);
    if (!gate->open_) return;
    gate->queue_.push_back(std::move(copy));
  }
  // Only a wake-up goes through Qt's queue, called by name: the event itself crosses threads
  // through the mutex above, where a race checker can see it.
  QMetaObject::invokeMethod(gate, "takeOne", Qt::QueuedConnection);
}

void ListenerGate::takeOne() {
  EngineEvent event;
  {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    event = std::move(queue_.front());
    queue_.pop_front();
  }
  handle_(event);
}

void ListenerGate::close() {
  const std::lock_guard lock(mutex_);
  open_ = false;
  queue_.clear();
}

}  // namespace qvl::shell
