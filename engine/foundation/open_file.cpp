#include "foundation/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvl {

OpenFile::Result OpenFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer; reads of a
  // regular file never block on it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ELOOP)
      return {nullptr, "File does not exist or is not a regular file"};
    if (error == EACCES || error == EPERM) return {nullptr, "Permission denied"};
    return {nullptr, std::string("Cannot open: ") + std::strerror(error)};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {nullptr, "File does not exist or is not a regular file"};
  }
  return {std::shared_ptr<const OpenFile>(new OpenFile(fd, static_cast<uint64_t>(std::max<off_t>(info.st_size, 0)))),
          {}};
}

OpenFile::~OpenFile() { ::close(fd_); }

size_t OpenFile::readAt(uint64_t offset, void* out, size_t count) const {
  size_t done = 0;
  while (done < count && offset + done < size_) {
    const ssize_t got = ::pread(fd_, static_cast<char*>(out) + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

OpenFile::Stretch OpenFile::stretchAt(uint64_t offset) const {
  if (offset >= size_) return {false, size_};
  // Moves the descriptor's offset, which no read uses: every read names its own position.
  const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) return {errno == ENXIO, size_};  // ENXIO: nothing but a hole follows
  if (static_cast<uint64_t>(data) > offset) return {true, std::min(static_cast<uint64_t>(data), size_)};
  const off_t hole = ::lseek(fd_, static_cast<off_t>(offset), SEEK_HOLE);
  return {false, hole > static_cast<off_t>(offset) ? std::min(static_cast<uint64_t>(hole), size_) : size_};
}

FileStream::FileStream(std::shared_ptr<const OpenFile> file, size_t bufferBytes)
    : std::istream(nullptr), buffer_(std::move(file), bufferBytes) {
  rdbuf(&buffer_);
}

FileStream::Buffer::Buffer(std::shared_ptr<const OpenFile> file, size_t bytes)
    : file_(std::move(file)), bytes_(std::max<size_t>(bytes, 1)), capacity_(bytes) {
  setg(bytes_.data(), bytes_.data(), bytes_.data());
}

uint64_t FileStream::Buffer::position() const { return start_ + static_cast<uint64_t>(gptr() - eback()); }

FileStream::Buffer::int_type FileStream::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  start_ = position();
  const size_t got = file_ ? file_->readAt(start_, bytes_.data(), std::max<size_t>(capacity_, 1)) : 0;
  setg(bytes_.data(), bytes_.data(), bytes_.data() + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize FileStream::Buffer::xsgetn(char_type* out, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    const std::streamsize held = egptr() - gptr();
    if (held > 0) {
      const std::streamsize n = std::min(held, count - done);
      std::memcpy(out + done, gptr(), static_cast<size_t>(n));
      gbump(static_cast<int>(n));
      done += n;
      continue;
    }
    // What no buffer would hold goes straight to the caller.
    if (static_cast<size_t>(count - done) >= capacity_) {
      start_ = position();
      const size_t got = file_ ? file_->readAt(start_, out + done, static_cast<size_t>(count - done)) : 0;
      start_ += got;
      setg(bytes_.data(), bytes_.data(), bytes_.data());
      return done + static_cast<std::streamsize>(got);
    }
    if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
  }
  return done;
}

FileStream::Buffer::pos_type FileStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  const int64_t base = dir == std::ios_base::beg   ? 0
                       : dir == std::ios_base::cur ? static_cast<int64_t>(position())
                                                   : static_cast<int64_t>(file_ ? file_->size() : 0);
  int64_t target;
  if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &target) || target < 0) return pos_type(off_type(-1));
  const uint64_t t = static_cast<uint64_t>(target);
  if (t >= start_ && t <= start_ + static_cast<uint64_t>(egptr() - eback())) {
    setg(eback(), eback() + (t - start_), egptr());  // inside what is buffered: keep it
  } else {
    start_ = t;
    setg(bytes_.data(), bytes_.data(), bytes_.data());
  }
  return pos_type(off_type(target));
}

FileStream::Buffer::pos_type FileStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace qvl
