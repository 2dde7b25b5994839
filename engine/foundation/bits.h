#pragma once

#include <cstddef>
#include <cstdint>

namespace qvl {

// Reads a bit-stream most significant bit first. Bits past the end read as zero and raise
// `overrun`; the position still advances, so a damaged field is found by one check at the end.
struct Bits {
  const uint8_t* data = nullptr;
  size_t size = 0;  // bytes
  size_t pos = 0;   // bits from the start
  bool overrun = false;

  // n is at most 32.
  uint32_t get(int n) {
    if (n < 1) return 0;
    const size_t end = pos + static_cast<size_t>(n);
    if (end > size * 8) return getPastEnd(n);
    // At most 32 bits span 5 bytes, all inside the data here.
    const size_t first = pos >> 3;
    const size_t last = (end - 1) >> 3;
    uint64_t acc = 0;
    for (size_t i = first; i <= last; ++i) acc = (acc << 8) | data[i];
    const int tail = static_cast<int>((last + 1) * 8 - end);
    pos = end;
    return static_cast<uint32_t>((acc >> tail) & ((uint64_t{1} << n) - 1));
  }

  // Passes over n bits (n may be large, e.g. skip fields).
  void skip(size_t n) {
    pos += n;
    if (pos > size * 8) overrun = true;
  }

  // Unsigned Exp-Golomb code of at most 32 leading zeros; past the end it stops at the end.
  uint64_t ue() {
    int zeros = 0;
    while (zeros < 32 && get(1) == 0) {
      if (overrun) return (uint64_t{1} << zeros) - 1;
      ++zeros;
    }
    return ((uint64_t{1} << zeros) - 1) + get(zeros);
  }

  // Signed Exp-Golomb code.
  int64_t se() {
    const uint64_t k = ue();
    return (k & 1) ? static_cast<int64_t>((k + 1) / 2) : -static_cast<int64_t>(k / 2);
  }

 private:
  uint32_t getPastEnd(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t bit = 0;
      if (pos < size * 8)
        bit = (data[pos >> 3] >> (7 - (pos & 7))) & 1u;
      else
        overrun = true;
      v = (v << 1) | bit;
      ++pos;
    }
    return v;
  }
};

}  // namespace qvl
