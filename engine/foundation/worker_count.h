#pragma once

namespace qvl {

// The processors this thread may run on, and so the workers it starts (they inherit its set):
// the count of its affinity set, which `taskset` or a container narrows; the platform's count of
// logical processors when the set cannot be read; 0 when neither can be told.
unsigned usableProcessors();

// The automatic number of workers of a run's pools: one processor left to the rest of the
// machine, at most 8; 1 below 3 processors (0: the platform cannot tell).
int autoThreads(unsigned processors = usableProcessors());

// The workers of a run: `requested` when it is at least 1, else autoThreads.
int workerCount(int requested, unsigned processors = usableProcessors());

// Workers for probing every file of a list (weighing files before a run, describing media for an
// export), short jobs that may use every processor: 2 to 8, 2 when the platform cannot tell.
int scanThreads(unsigned processors = usableProcessors());

}  // namespace qvl
