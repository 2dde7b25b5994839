#include "foundation/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qvl {
namespace {

// Every byte written and the file closed; the descriptor is closed either way.
bool writeAndClose(int fd, std::string_view bytes) {
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<size_t>(wrote);
  }
  return ::close(fd) == 0 && ok;
}

// O_NONBLOCK throughout: a pipe put in the place of a file must never stall the caller.
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

ReplaceFailure writeDevice(const std::filesystem::path& device, std::string_view bytes) {
  const int fd = ::open(device.c_str(), kWriteFlags);
  if (fd < 0) return ReplaceFailure::open;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    ::close(fd);
    return ReplaceFailure::open;
  }
  return writeAndClose(fd, bytes) ? ReplaceFailure::none : ReplaceFailure::write;
}

// A fresh regular file: whatever file or pipe a crashed earlier write left under the name goes
// first (a folder stays, and fails the write), and O_EXCL with O_NOFOLLOW makes sure nothing else
// took its place in between.
ReplaceFailure writeNewFile(const std::filesystem::path& file, std::string_view bytes) {
  ::unlink(file.c_str());
  const int fd = ::open(file.c_str(), kWriteFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) return ReplaceFailure::open;
  return writeAndClose(fd, bytes) ? ReplaceFailure::none : ReplaceFailure::write;
}

ReplaceFailure replace(const std::filesystem::path& file, std::string_view bytes) {
  // The system would stop reading the name at a NUL byte and write some other file.
  if (file.native().find('\0') != std::string::npos) return ReplaceFailure::open;
  struct stat target {};
  if (::stat(file.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    // A rename would put a plain file in a device's stead; anything else is no place for a file.
    return S_ISCHR(target.st_mode) ? writeDevice(file, bytes) : ReplaceFailure::open;
  }
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  std::error_code ec;
  if (const ReplaceFailure failure = writeNewFile(tmp, bytes); failure != ReplaceFailure::none) {
    std::filesystem::remove(tmp, ec);
    return failure;
  }
  std::filesystem::rename(tmp, file, ec);
  if (!ec) return ReplaceFailure::none;
  std::filesystem::remove(tmp, ec);
  return ReplaceFailure::open;
}

}  // namespace

bool replaceFileContents(const std::filesystem::path& file, std::string_view bytes, ReplaceFailure* failure) {
  const ReplaceFailure outcome = replace(file, bytes);
  if (failure) *failure = outcome;
  return outcome == ReplaceFailure::none;
}

}  // namespace qvl
