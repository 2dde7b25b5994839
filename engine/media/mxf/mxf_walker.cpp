#include "media/mxf/mxf_walker.h"

#include <algorithm>

namespace qvl::media::mxf {
namespace {

constexpr uint64_t kWindowBytes = 0x100000;
// A read that jumps past the window (over an essence value) fetches only this much: the walk
// then reads the keys and lengths of the essence, not its bytes. Reads that go on where the
// window ended double up to kWindowBytes, for runs of small metadata sets.
constexpr uint64_t kJumpBytes = 512;

}  // namespace

Walker::Walker(std::shared_ptr<const OpenFile> file) : file_(std::move(file)) {
  open_ = file_ != nullptr;
  fileSize_ = open_ ? file_->size() : 0;
}

const uint8_t* Walker::at(uint64_t offset, uint64_t size) {
  if (offset > fileSize_ || size > fileSize_ - offset) return nullptr;
  if (offset >= windowStart_ && offset - windowStart_ <= window_.size() &&
      size <= window_.size() - (offset - windowStart_))
    return window_.data() + (offset - windowStart_);
  const uint64_t windowEnd = windowStart_ + window_.size();
  readBytes_ = offset >= windowStart_ && offset <= windowEnd + kJumpBytes
                   ? std::clamp(readBytes_ * 2, kJumpBytes, kWindowBytes)
                   : kJumpBytes;
  // Bounded by the bytes the file really has (checked above).
  const uint64_t length = std::min(std::max(size, readBytes_), fileSize_ - offset);
  window_.resize(static_cast<size_t>(length));
  const auto got = static_cast<uint64_t>(file_->readAt(offset, window_.data(), window_.size()));
  if (got < size) {
    window_.clear();
    windowStart_ = 0;
    return nullptr;
  }
  window_.resize(static_cast<size_t>(got));
  windowStart_ = offset;
  return window_.data();
}

}  // namespace qvl::media::mxf
