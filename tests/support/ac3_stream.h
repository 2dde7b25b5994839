#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace qvl::test {

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes of the AC-3 or E-AC-3 syncframe whose header starts at `h`, from the header alone
// (A/52 frame sizes derived from the bit rate; Annex E frmsiz); 0 when it is not a header.
inline size_t ac3FrameBytes(const uint8_t* h) {
  if (h[0] != 0x0B || h[1] != 0x77) return 0;
  const int bsid = h[5] >> 3;
  if (bsid > 10) return 2 * ((static_cast<size_t>(h[2] & 7) << 8 | h[3]) + 1);
  static const int kKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
  const int code = h[4] & 0x3F, fscod = h[4] >> 6;
  if (code >= 38) return 0;
  const int kbps = kKbps[code / 2];
  switch (fscod) {
    case 0:
      return 4u * kbps;
    case 1:
      return 2u * (kbps * 1000 * 1536 / (44100 * 16) + (code & 1));
    case 2:
      return 6u * kbps;
    default:
      return 0;
  }
}

// Offsets and sizes of the syncframes of a raw elementary stream.
inline std::vector<std::pair<size_t, size_t>> splitSyncframes(const std::vector<uint8_t>& bytes) {
  std::vector<std::pair<size_t, size_t>> frames;
  size_t at = 0;
  while (at + 7 <= bytes.size()) {
    const size_t n = ac3FrameBytes(bytes.data() + at);
    if (n == 0 || at + n > bytes.size()) break;
    frames.emplace_back(at, n);
    at += n;
  }
  return frames;
}

}  // namespace qvl::test
