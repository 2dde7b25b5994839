#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace qvl {

// One regular file opened once and read by position: every parser, frame reader and decoder of
// one file shares it, each through its own FileStream, so a file is opened once however many
// readers it has. Reads by position need no shared offset, so readers on several threads may
// share one file.
class OpenFile {
 public:
  struct Result {
    std::shared_ptr<const OpenFile> file;  // null on failure
    std::string
        error;  // "File does not exist or is not a regular file", "Permission denied" or "Cannot open: <reason>"
  };

  // Opens without blocking and refuses anything but a regular file before anyone reads it: a
  // FIFO, device or socket named like media would otherwise stall its reader.
  static Result open(const std::filesystem::path& path);

  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  uint64_t size() const { return size_; }
  // Up to `count` bytes from `offset` into `out`; fewer only at the end of the file or on an error.
  size_t readAt(uint64_t offset, void* out, size_t count) const;
  // The stretch of the file that begins at `offset`: a hole of a sparse file (its bytes read as
  // zeros, and reading them costs the system a zero page each) or data, and where it ends. Data up
  // to size() when the system cannot tell. Asks the system once or twice, never reads.
  struct Stretch {
    bool hole = false;
    uint64_t end = 0;
  };
  Stretch stretchAt(uint64_t offset) const;

 private:
  OpenFile(int fd, uint64_t size) : fd_(fd), size_(size) {}

  int fd_;
  uint64_t size_;
};

// A std::istream over an OpenFile with its own position and buffer (`bufferBytes` 0: unbuffered,
// every read goes to the file at once). Without a file it reads as an empty one.
class FileStream : public std::istream {
 public:
  explicit FileStream(std::shared_ptr<const OpenFile> file, size_t bufferBytes = 8192);

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(std::shared_ptr<const OpenFile> file, size_t bytes);

   protected:
    int_type underflow() override;
    std::streamsize xsgetn(char_type* out, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

   private:
    uint64_t position() const;  // file offset of the next byte handed out

    std::shared_ptr<const OpenFile> file_;
    std::vector<char> bytes_;  // at least one byte, so that an unbuffered stream can still peek
    size_t capacity_;
    uint64_t start_ = 0;  // file offset of bytes_[0]
  };

  Buffer buffer_;
};

}  // namespace qvl
