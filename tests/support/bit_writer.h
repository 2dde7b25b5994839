#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvl::test {

// Builds bit-stream syntax field by field, most significant bit first (AC-3, E-AC-3, H.264).
class BitWriter {
 public:
  // Appends the low `bits` bits of `value` (bits 0..32); a negative number cast to uint32_t is
  // written in two's complement.
  BitWriter& put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (pos_ % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - pos_ % 8));
      ++pos_;
    }
    return *this;
  }
  // Bits written so far.
  size_t size() const { return pos_; }

  std::vector<uint8_t> bytes;

 private:
  size_t pos_ = 0;
};

}  // namespace qvl::test
