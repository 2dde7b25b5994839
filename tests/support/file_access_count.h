#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "support/process_io.h"

namespace qvl::test {

// Counts, from its construction on, how often one file is opened (by the kernel's inotify, so
// every opener counts, the platform's too) and how many bytes this process reads from any file
// (rchar of /proc/self/io). No code under test needs to know.
class FileAccessCount {
 public:
  explicit FileAccessCount(const std::filesystem::path& file)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), start_(bytesReadByProcess()) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, file.c_str(), IN_OPEN);
  }
  ~FileAccessCount() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileAccessCount(const FileAccessCount&) = delete;
  FileAccessCount& operator=(const FileAccessCount&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Opens seen so far. Two opens with nothing read or closed between them may count as one.
  int opens() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens_;
    return opens_;
  }

  uint64_t bytesRead() const { return bytesReadByProcess() - start_; }

 private:
  int fd_;
  uint64_t start_;
  int opens_ = 0;
};

}  // namespace qvl::test
