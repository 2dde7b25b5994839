#pragma once

// One thread of its own that writes the autosave after each hand edit, so that an edit answers
// at once whatever the session's size. Only the newest job waits: one handed on later replaces
// one not yet started, and a job gathered earlier than the waiting one is dropped. Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qvl::appcore {

class AutoSaveWriter {
 public:
  AutoSaveWriter() = default;
  // Finishes the waiting job and ends the thread, as stop() does.
  ~AutoSaveWriter();
  AutoSaveWriter(const AutoSaveWriter&) = delete;
  AutoSaveWriter& operator=(const AutoSaveWriter&) = delete;

  // Hands on a job made of content gathered at `order` (a number that grows with each gathering).
  // The job runs on the writer's thread and must not throw; it is run on the caller's thread when
  // no thread can be made, and dropped once stop() has begun.
  void post(uint64_t order, std::function<void()> job);
  // Returns once every job handed on before the call has run. At once on the writer's own thread,
  // which cannot wait for itself.
  void flush();
  // A job waits or runs.
  bool busy() const;
  // Runs the waiting job, then ends the thread. Called without any other lock held: the job takes
  // the locks of the one who handed it on.
  void stop();

 private:
  struct Job {
    uint64_t order = 0;
    std::function<void()> run;
  };
  void loop();

  // A leaf lock: held only to hand a job over, never while a job runs.
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a job or the stop
  std::condition_variable idle_;  // nothing waits and nothing runs
  std::optional<Job> next_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qvl::appcore
