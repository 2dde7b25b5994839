#include "fp/fingerprint_scan.h"

#include <algorithm>
#include <cstdint>

#include "fp/bit_error_count.h"

namespace qvl::fp {
namespace {

constexpr int64_t kMinOverlap = 150;
constexpr int64_t kMinCountedPairs = 50;

// The loudness gate of every frame, worked out once instead of once per offset.
std::vector<uint8_t> loudFrames(const FeatureSet& s, int64_t frames) {
  std::vector<uint8_t> loud(static_cast<size_t>(frames));
  for (size_t t = 0; t < loud.size(); ++t) loud[t] = loudFrame(s, t);
  return loud;
}

}  // namespace

std::vector<OffsetCandidate> fingerprintScan(const FeatureSet& a, const FeatureSet& b, size_t topN, size_t stride) {
  const int64_t nA = comparableFrames(a), nB = comparableFrames(b);
  const int64_t minOverlap = std::min({kMinOverlap, nA, nB});
  const int64_t samples = static_cast<int64_t>(std::clamp<size_t>(stride, 1, INT64_MAX));
  const std::vector<uint8_t> loudA = loudFrames(a, nA), loudB = loudFrames(b, nB);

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
      if (loudA[ia] && loudB[ib]) count.add(a, b, ia, ib);
    }
    if (count.counted >= kMinCountedPairs && count.bits > 0)
      scores[static_cast<size_t>(d + nB)] = std::max(0.0, 0.5 - count.rate());
  }
  return topPeaks(scores, -nB, topN, 3);
}

}  // namespace qvl::fp
