#include "fp/fingerprint_scan.h"

#include <algorithm>
#include <cstdint>

#include "fp/bit_error_count.h"

namespace qvl::fp {
namespace {

constexpr int64_t kMinOverlap = 150;
constexpr int64_t kMinCountedPairs = 50;

// The loudness gate of every frame, worked out once instead of once per offset; frame 0 never
// passes.
template <typename Gate>
std::vector<uint8_t> loudFrames(int64_t frames, Gate loud) {
  std::vector<uint8_t> flags(static_cast<size_t>(frames));
  for (size_t t = 1; t < flags.size(); ++t) flags[t] = loud(t);
  return flags;
}

}  // namespace

QVL_COUNTS_BITS std::vector<OffsetCandidate> fingerprintScan(const FeatureSet& a, const FeatureSet& b, size_t topN,
                                                             size_t stride) {
  const int64_t nA = comparableFrames(a), nB = comparableFrames(b);
  const int64_t minOverlap = std::min({kMinOverlap, nA, nB});
  const int64_t samples = static_cast<int64_t>(std::clamp<size_t>(stride, 1, INT64_MAX));
  const BitComparison compare(a, b);
  const std::vector<uint8_t> loudA = loudFrames(nA, [&](size_t t) { return compare.loudA(t); });
  const std::vector<uint8_t> loudB = loudFrames(nB, [&](size_t t) { return compare.loudB(t); });

  // Offset d (frame t of A against frame t - d of B) at index d + nB.
  std::vector<double> scores(static_cast<size_t>(nA + nB + 1));
  for (int64_t d = -nB; d <= nA; ++d) {
    const int64_t first = std::max<int64_t>(d, 0), end = std::min(d + nB, nA);
    const int64_t overlap = end - first;
    if (overlap < minOverlap) continue;
    const int64_t step = std::max<int64_t>(1, overlap / samples);
    BitErrorCount count;
    for (int64_t i = std::max<int64_t>(d, 1); i < end; i += step) {
      const size_t ia = static_cast<size_t>(i), ib = static_cast<size_t>(i - d);
      if (loudA[ia] && loudB[ib]) compare.add(ia, ib, count);
    }
    if (count.counted >= kMinCountedPairs && count.bits > 0)
      scores[static_cast<size_t>(d + nB)] = std::max(0.0, 0.5 - count.rate());
  }
  return topPeaks(scores, -nB, topN, 3);
}

}  // namespace qvl::fp
