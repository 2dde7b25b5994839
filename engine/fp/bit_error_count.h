#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "fp/feature_set.h"

// Baseline x86-64 has no population-count instruction, so std::popcount becomes a library call
// per word there. Functions whose loops compare bits get a second build for processors that
// have the instruction, picked once when the program loads. Not under ThreadSanitizer, whose
// runtime is not up yet when the loader asks which build to take.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define QVL_COUNTS_BITS [[gnu::target_clones("popcnt", "default")]]
#else
#define QVL_COUNTS_BITS
#endif

namespace qvl::fp {

// Frames usable for bit comparison: every per-frame vector read must reach them, which a
// damaged set need not do.
inline int64_t comparableFrames(const FeatureSet& s) {
  return static_cast<int64_t>(std::min({s.fingerprints.size(), s.masks.size(), s.energyDb.size()}));
}

// Reliable bits that differ between frame pairs of A and B.
struct BitErrorCount {
  int64_t errors = 0;
  int64_t bits = 0;
  int64_t counted = 0;  // frame pairs that passed every gate

  // The bit-error rate; 0.5 when no bit was counted.
  double rate() const { return bits > 0 ? static_cast<double>(errors) / static_cast<double>(bits) : 0.5; }
};

// How frame pairs of A and B are compared, with the sets' parameters read once: A's mask mode
// and least number of reliable bits, each set's own silence floor. Frames must lie below
// comparableFrames of their set.
class BitComparison {
 public:
  BitComparison(const FeatureSet& a, const FeatureSet& b)
      : a_(a),
        b_(b),
        silenceA_(static_cast<float>(a.params.silenceDb)),
        silenceB_(static_cast<float>(b.params.silenceDb)),
        mode_(a.params.maskMode),
        minBits_(a.params.minReliableBits) {}

  // A frame takes part unless it or its predecessor is quieter than its set's silence floor
  // (compared in single precision); frame 0, without a predecessor, never does and must not be
  // asked about.
  bool loudA(size_t frame) const { return loud(a_, silenceA_, frame); }
  bool loudB(size_t frame) const { return loud(b_, silenceB_, frame); }

  // Frame ia of A against frame ib of B, both loud: counted when the combined mask (0 all bits,
  // 2 both masks, else either) holds enough bits.
  void add(size_t ia, size_t ib, BitErrorCount& count) const {
    const uint32_t mask = mode_ == 0   ? 0xFFFFFFFFu
                          : mode_ == 2 ? a_.masks[ia] & b_.masks[ib]
                                       : a_.masks[ia] | b_.masks[ib];
    const int maskBits = std::popcount(mask);
    if (maskBits < minBits_) return;
    count.errors += std::popcount(mask & (a_.fingerprints[ia] ^ b_.fingerprints[ib]));
    count.bits += maskBits;
    ++count.counted;
  }

 private:
  static bool loud(const FeatureSet& s, float silence, size_t frame) {
    return !(s.energyDb[frame] < silence || s.energyDb[frame - 1] < silence);
  }

  const FeatureSet& a_;
  const FeatureSet& b_;
  float silenceA_, silenceB_;
  int mode_, minBits_;
};

}  // namespace qvl::fp
