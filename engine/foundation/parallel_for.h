#pragma once

#include <atomic>
#include <functional>

namespace qvl {

// Runs work(worker) for worker 0 … threads − 1 at once, the calling thread being worker 0, and
// returns once every one has finished. A thread that cannot be started leaves its share to the
// others. No exception leaves a started thread: the first one thrown by any worker is rethrown
// here, after all have been joined.
void runOnThreads(int threads, const std::function<void(int worker)>& work);

// task(i, worker) for i = 0 … count − 1 on min(count, threads) workers (runOnThreads), each taking
// the next index of one shared counter until the indices run out or `stop` is set; indices are
// handed out in increasing order and a running task always finishes. A task's exception sets
// `stop` and is rethrown here once all workers are joined.
void parallelFor(int count, int threads, std::atomic<bool>& stop, const std::function<void(int i, int worker)>& task);

// The same for work nothing stops early: every index is run unless a task throws.
void parallelFor(int count, int threads, const std::function<void(int i, int worker)>& task);

}  // namespace qvl
