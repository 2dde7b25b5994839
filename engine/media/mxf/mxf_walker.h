#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/open_file.h"

namespace qvl::media::mxf {

// Random access to a file through one buffered window that moves forward with a KLV walk, so
// small reads cost no system call and a jump over a large value costs one small read.
class Walker {
 public:
  explicit Walker(std::shared_ptr<const OpenFile> file);

  bool isOpen() const { return open_; }
  uint64_t fileSize() const { return fileSize_; }
  // `size` bytes at `offset`, valid until the next call; null when they are not all in the file.
  const uint8_t* at(uint64_t offset, uint64_t size);

 private:
  std::shared_ptr<const OpenFile> file_;
  bool open_ = false;
  uint64_t fileSize_ = 0;
  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
  uint64_t readBytes_ = 0;  // what the last read of the file fetched at least
};

}  // namespace qvl::media::mxf
