#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/rational.h"

namespace qvl::media::ts {

// Picture size and rate from one H.264 sequence parameter set.
struct H264Sps {
  bool complete = false;  // every field through the VUI timing information was inside the unit
  bool cutAtEnd = false;  // the unit ran into the end of the bytes: more bytes may complete it
  int64_t width = 0;      // after cropping
  int64_t height = 0;
  Rational frameRate{0, 1};  // 0/1 unless the VUI states its timing
};

// Parses the SPS whose NAL header byte is b[start]. The unit ends before the next start code
// (two zero bytes and a byte below 2) or at size - 2; emulation-prevention bytes are removed.
// Unescapes at most a few kilobytes, so a long unit costs no more than a short one.
H264Sps parseH264Sps(const uint8_t* b, size_t size, size_t start);

}  // namespace qvl::media::ts
