#include "foundation/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/temporary_name.h"

namespace qvl {
namespace {

// A process that exists but is another user's answers EPERM: it runs.
bool processGone(int64_t pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Removes the stale temporary files in `folder` that were written for a file `written` accepts.
template <typename Written>
size_t removeIn(int folder, const Written& written) {
  const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return 0;
  DIR* listing = ::fdopendir(listed);
  if (!listing) {
    ::close(listed);
    return 0;
  }
  // Named first, removed after the listing, which a removal would disturb.
  std::vector<std::pair<std::string, int64_t>> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    const auto parts = readTemporaryFileName(entry->d_name);
    if (parts && written(parts->file)) candidates.emplace_back(entry->d_name, parts->pid);
  }
  ::closedir(listing);
  size_t removed = 0;
  for (const auto& [name, pid] : candidates) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (!processGone(pid)) continue;
    // unlinkat never follows a link nor removes a folder, should the entry change meanwhile.
    if (::unlinkat(folder, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace

size_t removeStaleTemporaries(const std::filesystem::path& folder, std::initializer_list<std::string_view> files,
                              std::initializer_list<std::string_view> subfolders) {
  const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return 0;
  size_t removed =
      removeIn(top, [&](std::string_view file) { return std::find(files.begin(), files.end(), file) != files.end(); });
  for (const std::string_view name : subfolders) {
    const int sub = ::openat(top, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    removed += removeIn(sub, [](std::string_view) { return true; });
    ::close(sub);
  }
  ::close(top);
  return removed;
}

}  // namespace qvl
