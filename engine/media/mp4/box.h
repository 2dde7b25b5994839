#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/byte_order.h"

namespace qvl::media::mp4 {

// One box inside a byte range; `data` points into the caller's buffer.
struct Box {
  std::string type;  // always 4 characters
  const uint8_t* data = nullptr;
  uint64_t size = 0;  // payload bytes, header excluded
};

// The child boxes of [first, end), in order; splitting stops at the first header that does not fit.
std::vector<Box> children(const uint8_t* first, const uint8_t* end);

// The first box of `type` among `boxes`.
std::optional<Box> firstChild(const std::vector<Box>& boxes, const char* type);

// Reads big-endian fields at increasing offsets of a payload. A field the payload does not wholly
// hold reads as 0, and so does every field after it.
class FieldReader {
 public:
  FieldReader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  // Two 4-byte halves, high first, each under the rule above.
  uint64_t u64() {
    const uint64_t high = u32();
    return (high << 32) | u32();
  }
  void skip(uint64_t n) { pos_ = n > size_ - pos_ ? size_ : pos_ + n; }

 private:
  uint64_t take(unsigned n) {
    if (n > size_ - pos_) {
      pos_ = size_;
      return 0;
    }
    const uint64_t v = loadBigEndian(data_ + pos_, n);
    pos_ += n;
    return v;
  }

  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

// Seeks to `offset` and reads `count` bytes into `out` (resized, zero-filled first). True only
// when every byte was read. Callers bound `count` by the file size before calling.
bool readAt(std::istream& in, uint64_t offset, uint64_t count, std::vector<uint8_t>& out);
// The same on the file opened anew.
bool readAll(const std::filesystem::path& path, uint64_t offset, uint64_t count, std::vector<uint8_t>& out);

}  // namespace qvl::media::mp4
