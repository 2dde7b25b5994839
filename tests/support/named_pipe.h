#pragma once

// A named pipe put where the engine expects a file, and a guard that a call meeting it returns.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace qvl::test {

// Makes a named pipe at `path`; false when the system refuses.
inline bool makeNamedPipe(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

inline bool isNamedPipe(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Runs `call` on another thread and waits five seconds for it. A call still stuck then is freed by
// opening and closing both ends of `pipe`, so that the test fails instead of hanging, and the
// answer is false.
inline bool returnsPromptly(const std::function<void()>& call, const std::filesystem::path& pipe) {
  std::signal(SIGPIPE, SIG_IGN);  // a freed writer must not end the test process
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool prompt = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    for (const int flags : {O_RDONLY, O_WRONLY}) {
      const int fd = ::open(pipe.c_str(), flags | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  runner.join();
  done.get();
  return prompt;
}

}  // namespace qvl::test
