#pragma once

#include <filesystem>

namespace qvl {

// An advisory lock on a folder: one lock file in it, locked exclusively for as long as this
// object lives. The system drops the lock with the last descriptor, so a process that ends in
// any way, a crash included, never leaves it held. Two objects conflict even in one process (the
// lock belongs to the open file, not to the process); a started program never inherits it.
class FolderLock {
 public:
  enum class State {
    held,       // this object holds the lock
    elsewhere,  // another holder has it
    none,       // no lock could be taken: no folder, no permission, or an entry under the name
                // that is not a plain file, which no other taker can lock either
  };

  // Tries once, never waits. The lock file is created when missing and stays after the lock ends.
  // An entry of another kind under its name (a symbolic link, dangling or not, a folder, a pipe, a
  // socket) is left as it is: never followed, waited on, written nor replaced.
  explicit FolderLock(const std::filesystem::path& lockFile);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }

 private:
  int fd_ = -1;
  State state_ = State::none;
};

}  // namespace qvl
