#include "listener_gate.h"

namespace qvl::shell {

ListenerGate::ListenerGate(QObject* receiver, std::function<void(const EngineEvent&)> handle)
    : receiver_(receiver), handle_(std::move(handle)) {}

void ListenerGate::deliver(void* user, int event, int ok, const char* text, int index) {
  auto* gate = static_cast<ListenerGate*>(user);
  if (!gate) return;
  // The engine's text is valid only during this call.
  EngineEvent copy{event, ok != 0, text ? QString::fromUtf8(text) : QString(), index};
  const std::lock_guard lock(gate->mutex_);
  if (!gate->receiver_) return;
  // Posting is thread-safe; the task is dropped with the receiver if it goes first.
  QMetaObject::invokeMethod(
      gate->receiver_, [handle = gate->handle_, copy = std::move(copy)] { handle(copy); }, Qt::QueuedConnection);
}

void ListenerGate::close() {
  const std::lock_guard lock(mutex_);
  receiver_ = nullptr;
}

}  // namespace qvl::shell
