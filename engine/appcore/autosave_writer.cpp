#include "appcore/autosave_writer.h"

#include <system_error>
#include <utility>

namespace qvl::appcore {

AutoSaveWriter::~AutoSaveWriter() { stop(); }

void AutoSaveWriter::post(uint64_t order, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || (next_ && next_->order > order)) return;
    next_ = Job{order, std::move(job)};
    if (thread_.joinable()) {
      wake_.notify_one();
      return;
    }
    try {
      thread_ = std::thread([this] { loop(); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the caller writes, as it would without a writer.
      job = std::move(next_->run);
      next_.reset();
    }
  }
  job();
}

void AutoSaveWriter::flush() {
  std::unique_lock lock(mutex_);
  if (std::this_thread::get_id() == thread_.get_id()) return;
  idle_.wait(lock, [this] { return !next_ && !running_; });
}

bool AutoSaveWriter::busy() const {
  std::lock_guard lock(mutex_);
  return next_ || running_;
}

void AutoSaveWriter::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Once stopping, post() no longer touches the thread object.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void AutoSaveWriter::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return next_ || stopping_; });
    if (!next_) break;  // stopping, and the last job has run
    Job job = std::move(*next_);
    next_.reset();
    running_ = true;
    lock.unlock();
    job.run();
    lock.lock();
    running_ = false;
    if (!next_) idle_.notify_all();
  }
}

}  // namespace qvl::appcore
