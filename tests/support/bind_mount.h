#pragma once

// A folder mounted a second time at another path, for the duration of a test: one file reached
// by two paths that no link resolution joins.

#include <sys/mount.h>

#include <filesystem>

namespace qvl::test {

class BindMount {
 public:
  // Mounts `folder` over the existing empty folder `at`; mounted() is false when the system
  // refuses (no privilege), and the test should then skip.
  BindMount(const std::filesystem::path& folder, const std::filesystem::path& at) : at_(at) {
    mounted_ = ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace qvl::test
