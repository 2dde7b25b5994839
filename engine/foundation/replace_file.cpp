#include "foundation/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "foundation/temporary_name.h"

namespace qvl {
namespace {

namespace fs = std::filesystem;

// Every byte written, on disk and the file closed; the descriptor is closed either way.
bool writeSyncAndClose(int fd, std::string_view bytes, bool sync) {
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<size_t>(wrote);
  }
  // Without the flush a crash after the rename could leave the new name on an empty file.
  if (ok && sync) ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// O_NONBLOCK throughout: a pipe put in the place of a file must never stall the caller.
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

ReplaceFailure writeDevice(const fs::path& device, std::string_view bytes) {
  const int fd = ::open(device.c_str(), kWriteFlags);
  if (fd < 0) return ReplaceFailure::open;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    ::close(fd);
    return ReplaceFailure::open;
  }
  return writeSyncAndClose(fd, bytes, false) ? ReplaceFailure::none : ReplaceFailure::write;
}

// The file a chain of symbolic links ends at, so the link stays and its file gets the bytes. A
// link to nowhere names the file to create; a loop ends the walk where it stands.
fs::path linkedFile(const fs::path& file) {
  fs::path at = file;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) break;
    target.resize(static_cast<size_t>(length));
    at = fs::path(target).is_absolute() ? fs::path(target) : at.parent_path() / target;
  }
  return at;
}

// A temporary name of this writer's own beside the file: no other writer (another thread, another
// engine on the same folder) and no file of the user's is ever opened or removed under it.
struct Temporary {
  fs::path path;
  int fd = -1;
};

Temporary createTemporary(const fs::path& file) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    Temporary temporary{file, -1};
    temporary.path.replace_filename(
        temporaryFileName(file, ::getpid(), counter.fetch_add(1, std::memory_order_relaxed)));
    temporary.fd = ::open(temporary.path.c_str(), kWriteFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (temporary.fd >= 0 || errno != EEXIST) return temporary;
  }
  return {};
}

// The rename is kept over a crash only once the folder's entry is on disk too.
void syncFolder(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

ReplaceFailure replace(const fs::path& given, std::string_view bytes) {
  // The system would stop reading the name at a NUL byte and write some other file.
  if (given.native().find('\0') != std::string::npos) return ReplaceFailure::open;
  const fs::path file = linkedFile(given);
  struct stat target {};
  const bool exists = ::stat(file.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) {
    // A rename would put a plain file in a device's stead; anything else is no place for a file.
    return S_ISCHR(target.st_mode) ? writeDevice(file, bytes) : ReplaceFailure::open;
  }
  const Temporary temporary = createTemporary(file);
  if (temporary.fd < 0) return ReplaceFailure::open;
  // The new file keeps who may read the old one: a private session stays private.
  if (exists) {
    [[maybe_unused]] const int owned = ::fchown(temporary.fd, target.st_uid, target.st_gid);
    ::fchmod(temporary.fd, target.st_mode & 07777);
  }
  if (!writeSyncAndClose(temporary.fd, bytes, true)) {
    ::unlink(temporary.path.c_str());
    return ReplaceFailure::write;
  }
  if (::rename(temporary.path.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.path.c_str());
    return ReplaceFailure::open;
  }
  syncFolder(file);
  return ReplaceFailure::none;
}

}  // namespace

bool replaceFileContents(const fs::path& file, std::string_view bytes, ReplaceFailure* failure) {
  const ReplaceFailure outcome = replace(file, bytes);
  if (failure) *failure = outcome;
  return outcome == ReplaceFailure::none;
}

}  // namespace qvl
