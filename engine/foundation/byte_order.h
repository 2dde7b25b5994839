#pragma once

#include <cstddef>
#include <cstdint>

namespace qvl {

// Unsigned integer of `n` bytes (at most 8), most significant byte first.
inline uint64_t loadBigEndian(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Unsigned integer of `n` bytes (at most 8), least significant byte first.
inline uint64_t loadLittleEndian(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i > 0; --i) v = (v << 8) | p[i - 1];
  return v;
}

inline uint16_t loadBe16(const uint8_t* p) { return static_cast<uint16_t>(loadBigEndian(p, 2)); }
inline uint32_t loadBe32(const uint8_t* p) { return static_cast<uint32_t>(loadBigEndian(p, 4)); }
inline uint64_t loadBe64(const uint8_t* p) { return loadBigEndian(p, 8); }
inline uint16_t loadLe16(const uint8_t* p) { return static_cast<uint16_t>(loadLittleEndian(p, 2)); }
inline uint32_t loadLe32(const uint8_t* p) { return static_cast<uint32_t>(loadLittleEndian(p, 4)); }
inline uint64_t loadLe64(const uint8_t* p) { return loadLittleEndian(p, 8); }

}  // namespace qvl
