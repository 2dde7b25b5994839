#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "fp/feature_set.h"

namespace qvl::fp {

// Frames usable for bit comparison: every per-frame vector read must reach them, which a
// damaged set need not do.
inline int64_t comparableFrames(const FeatureSet& s) {
  return static_cast<int64_t>(std::min({s.fingerprints.size(), s.masks.size(), s.energyDb.size()}));
}

// A frame takes part in a bit comparison only when it and its predecessor are at least as loud
// as the set's silence floor (compared in single precision); frame 0 never does. `frame` must
// be below comparableFrames(s).
inline bool loudFrame(const FeatureSet& s, size_t frame) {
  const float silence = static_cast<float>(s.params.silenceDb);
  return frame > 0 && s.energyDb[frame] >= silence && s.energyDb[frame - 1] >= silence;
}

// Reliable bits that differ between frame pairs of A and B whose frames are both loud.
struct BitErrorCount {
  int64_t errors = 0;
  int64_t bits = 0;
  int64_t counted = 0;  // frame pairs with enough reliable bits

  // Frame ia of A against frame ib of B, with A's mask mode (0 all bits, 2 both masks, else
  // either) and A's least number of reliable bits.
  void add(const FeatureSet& a, const FeatureSet& b, size_t ia, size_t ib) {
    const int mode = a.params.maskMode;
    const uint32_t mask = mode == 0 ? 0xFFFFFFFFu : mode == 2 ? a.masks[ia] & b.masks[ib] : a.masks[ia] | b.masks[ib];
    const int maskBits = std::popcount(mask);
    if (maskBits < a.params.minReliableBits) return;
    errors += std::popcount(mask & (a.fingerprints[ia] ^ b.fingerprints[ib]));
    bits += maskBits;
    ++counted;
  }

  // The bit-error rate; 0.5 when no bit was counted.
  double rate() const { return bits > 0 ? static_cast<double>(errors) / static_cast<double>(bits) : 0.5; }
};

}  // namespace qvl::fp
