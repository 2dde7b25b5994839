#include "fp/onset_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fp/cross_correlation.h"
#include "fp/pearson.h"

namespace qvl::fp {

std::vector<float> normalizedOnset(const FeatureSet& features) {
  const size_t n = features.onset.size();
  const float silence = static_cast<float>(features.params.silenceDb);
  std::vector<float> series(n);
  double sum = 0;
  for (size_t t = 0; t < n; ++t) {
    // A frame without an energy value (a damaged set) counts as silent.
    const bool loud = t < features.energyDb.size() && features.energyDb[t] >= silence;
    series[t] = loud ? std::log1p(features.onset[t]) : 0.0f;
    sum += series[t];
  }
  const double mean = n ? sum / static_cast<double>(n) : 0.0;
  for (float& v : series) v = static_cast<float>(v - mean);
  return series;
}

std::vector<OffsetCandidate> onsetCorrelation(const FeatureSet& a, const FeatureSet& b, size_t topN, bool phat,
                                              KeptTransforms* keptA, const CancellationToken* token) {
  // The transforms of two long recordings take a good part of a second each on a busy machine: a
  // cancelled run waits for one at most.
  if (isCancelled(token)) return {};
  const std::vector<float> x = normalizedOnset(b);
  const int64_t nA = static_cast<int64_t>(a.onset.size()), nB = static_cast<int64_t>(x.size());
  if (nA < 2 || nB < 2) return {};

  // With B first, lag L pairs B frame j with A frame j + L: L is the offset.
  const size_t size = correlationSize(x.size(), a.onset.size());
  KeptTransforms own;
  const KeptTransforms::Bins& y =
      (keptA ? *keptA : own).at(KeptTransforms::Series::onsets, 0, size, [&] { return normalizedOnset(a); });
  if (isCancelled(token)) return {};
  CorrelationWork work;
  crossCorrelateSpectrum(x, y, size, phat ? 1.0 : 0.0, 0.0, 0.5, size, work);
  if (isCancelled(token)) return {};
  const std::vector<double>& r = work.r;
  const int64_t e = static_cast<int64_t>(r.size());
  std::vector<double> scores(static_cast<size_t>(nA + nB - 1));
  for (int64_t lag = 1 - nB; lag < nA; ++lag)
    scores[static_cast<size_t>(lag + nB - 1)] = r[static_cast<size_t>(lag < 0 ? lag + e : lag)];
  return topPeaks(scores, 1 - nB, topN, 3);
}

std::vector<OffsetCandidate> onsetNcc(const FeatureSet& a, const FeatureSet& b, int64_t maxLag, size_t topN) {
  if (maxLag < 0) return {};
  const std::vector<float> x = normalizedOnset(b), y = normalizedOnset(a);
  const int64_t nA = static_cast<int64_t>(y.size()), nB = static_cast<int64_t>(x.size());
  if (nA == 0 || nB == 0) return {};
  const int64_t minOverlap = std::min<int64_t>({150, nA, nB});
  // Lags at or beyond either file's end pair no frames and would score 0, which is never a
  // candidate: only the lags that can overlap are scored.
  const int64_t lowest = std::max(-maxLag, 1 - nB), highest = std::min(maxLag, nA - 1);
  if (lowest > highest) return {};

  // Lag d pairs B frame j with A frame j + d, at index d - lowest.
  std::vector<double> scores(static_cast<size_t>(highest - lowest + 1));
  for (int64_t d = lowest; d <= highest; ++d) {
    const int64_t first = std::max<int64_t>(0, -d), end = std::min(nA - d, nB);
    const int64_t n = end - first;
    if (n < minOverlap) continue;
    const double r = pearson(x.data() + first, y.data() + first + d, static_cast<size_t>(n));
    if (r > 0) scores[static_cast<size_t>(d - lowest)] = r;
  }
  return topPeaks(scores, lowest, topN, 3);
}

}  // namespace qvl::fp
