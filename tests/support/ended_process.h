#pragma once

// The id of a process that has ended and been reaped, so that no process has it now (until the
// system hands it out again, long after a test).

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvl::test {

inline pid_t endedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return child;
}

}  // namespace qvl::test
