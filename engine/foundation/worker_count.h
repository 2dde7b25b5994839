#pragma once

#include <thread>

namespace qvl {

// The automatic number of workers of a run's pools: one hardware thread left to the rest of the
// machine, at most 8; 1 below 3 hardware threads (0: the platform cannot tell).
int autoThreads(unsigned hardwareThreads = std::thread::hardware_concurrency());

// The workers of a run: `requested` when it is at least 1, else autoThreads.
int workerCount(int requested, unsigned hardwareThreads = std::thread::hardware_concurrency());

// Workers for probing every file of a list (weighing files before a run, describing media for an
// export), short jobs that may use every hardware thread: 2 to 8, 2 when the platform cannot tell.
int scanThreads(unsigned hardwareThreads = std::thread::hardware_concurrency());

}  // namespace qvl
