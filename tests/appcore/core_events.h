#pragma once

// Records the events an application core raises, in order, safe to fill from any thread.

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "appcore/app_core.h"

namespace qvl::test {

using appcore::AppCore;
using appcore::Event;

struct RecordedEvent {
  Event event;
  bool ok = true;
  std::string text;
  int index = -1;
  bool unlocked = true;  // another thread could take the core's lock while the listener ran
};

class EventLog {
 public:
  // With `probeLock`, each event asks for the core's state from another thread and waits for the
  // answer for at most two seconds: a listener called under the lock never gets it.
  void attach(AppCore& core, bool probeLock = false) {
    core.setListener([this, &core, probeLock](Event event, bool ok, const std::string& text, int index) {
      RecordedEvent record{event, ok, text, index, true};
      if (probeLock) record.unlocked = lockIsFree(core);
      std::lock_guard lock(mutex_);
      events_.push_back(record);
      changed_.notify_all();
    });
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> codes() const {
    std::vector<Event> out;
    for (const RecordedEvent& e : events()) out.push_back(e.event);
    return out;
  }
  // The latest event of the kind: a cancel's own progress event may arrive after the run's end.
  RecordedEvent last(Event event) const {
    std::lock_guard lock(mutex_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if (it->event == event) return *it;
    return {};
  }
  int count(Event event) const {
    int n = 0;
    for (const RecordedEvent& e : events()) n += e.event == event;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Waits until `n` events of the kind arrived; false after the timeout.
  bool waitFor(Event event, int n, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      int seen = 0;
      for (const RecordedEvent& e : events_) seen += e.event == event;
      return seen >= n;
    });
  }

 private:
  static bool lockIsFree(AppCore& core) {
    auto answer = std::make_shared<std::promise<void>>();
    std::future<void> done = answer->get_future();
    // Detached so that a held lock fails the check instead of hanging the test; the thread ends
    // once the lock is free again.
    std::thread([&core, answer] {
      core.state();
      answer->set_value();
    }).detach();
    return done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace qvl::test
