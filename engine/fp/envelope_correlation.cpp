/*
 * Scores every lag d between two recordings by how alike their levels in six bands run over time.
 * Band by band, both envelopes are standardised and correlated through one FFT size, and the
 * result is added to one score per lag, from which topPeaks picks the candidates. Lag d runs from
 * 1 - nB to nA - 1 and sits at index d + nB - 1 of both per-lag arrays.
 */
#include "fp/envelope_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fp/cross_correlation.h"

namespace qvl::fp {
namespace {

constexpr size_t kBands = 6;

// One band of the envelope, to zero mean and unit population deviation.
std::vector<float> standardisedBand(const std::vector<float>& envelope, size_t band) {
  const size_t n = envelope.size() / kBands;
  double sum = 0;
  for (size_t t = 0; t < n; ++t) sum += envelope[t * kBands + band];
  const double mean = sum / static_cast<double>(n);
  double squares = 0;
  for (size_t t = 0; t < n; ++t) {
    const double d = envelope[t * kBands + band] - mean;
    squares += d * d;
  }
  // A constant band has deviation 0; the 1e-9 keeps the scale finite then.
  const double scale = 1.0 / (std::sqrt(squares / static_cast<double>(n)) + 1e-9);
  std::vector<float> series(n);
  for (size_t t = 0; t < n; ++t) series[t] = static_cast<float>((envelope[t * kBands + band] - mean) * scale);
  return series;
}

}  // namespace

std::vector<OffsetCandidate> multibandEnvelopeCorrelation(const FeatureSet& a, const FeatureSet& b, size_t topN,
                                                          KeptTransforms* keptA, const CancellationToken* token) {
  const int64_t nA = static_cast<int64_t>(a.frameCount()), nB = static_cast<int64_t>(b.frameCount());
  if (nA < 2 || nB < 2) return {};
  if (a.envelope.size() != a.frameCount() * kBands || b.envelope.size() != b.frameCount() * kBands) return {};

  // With nA = 1000 and nB = 100 this is 100, so the lags 0 to 900 count, while d = -1 and d = 901
  // overlap by 99 frames and stay at 0.
  const int64_t minOverlap = std::min<int64_t>({150, nA, nB});
  std::vector<double> scores(static_cast<size_t>(nA + nB - 1), 0.0);
  // Square root of each lag's overlap min(d + nB, nA) - max(d, 0); 0 where it is too short.
  std::vector<double> rootOverlap(scores.size(), 0.0);
  for (int64_t d = 1 - nB; d < nA; ++d) {
    const int64_t overlap = std::min(d + nB, nA) - std::max<int64_t>(d, 0);
    if (overlap >= minOverlap) rootOverlap[static_cast<size_t>(d + nB - 1)] = std::sqrt(static_cast<double>(overlap));
  }
  const double rootBands = std::sqrt(static_cast<double>(kBands));
  const size_t size = correlationSize(static_cast<size_t>(nB), static_cast<size_t>(nA));
  KeptTransforms own;
  KeptTransforms& kept = keptA ? *keptA : own;
  CorrelationWork work;
  for (size_t band = 0; band < kBands; ++band) {
    // Each band of two long recordings is a correlation of seconds: a cancelled run waits for one at most.
    if (isCancelled(token)) return {};
    const KeptTransforms::Bins& bandA =
        kept.at(KeptTransforms::Series::bandLevels, band, size, [&] { return standardisedBand(a.envelope, band); });
    if (isCancelled(token)) return {};
    // B goes in first, so a peak at d > 0 means A holds the common sound d frames later than B.
    // The whole of r is needed, as negative lags sit at its end.
    crossCorrelateSpectrum(standardisedBand(b.envelope, band), bandA, size, 0.0, 0.0, 0.5, size, work);
    const std::vector<double>& r = work.r;
    const int64_t e = static_cast<int64_t>(r.size());
    for (int64_t d = 1 - nB; d < nA; ++d) {
      const size_t index = static_cast<size_t>(d + nB - 1);
      // For unrelated series the sum grows with the root of the overlap; dividing by it makes
      // short and long overlaps comparable.
      if (rootOverlap[index] > 0)
        scores[index] += r[static_cast<size_t>(d < 0 ? d + e : d)] / rootOverlap[index] / rootBands;
    }
  }
  return topPeaks(scores, 1 - nB, topN, 10);
}

}  // namespace qvl::fp
