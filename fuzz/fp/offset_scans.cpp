// Feature sets can come from cache files on disk: the fingerprint scan and the bounded onset
// correlation must stay within their vectors, whatever lengths, frames and values a damaged
// set holds, and with any stride and lag range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fp/fingerprint_scan.h"
#include "fp/onset_correlation.h"

#include "feature_set_bytes.h"

using qvl::fuzz::Bytes;
using qvl::fuzz::featureSet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  const uint8_t topN = in.take<uint8_t>() % 8;
  const size_t stride = in.take<uint16_t>();
  const int64_t maxLag = in.take<int64_t>();
  const qvl::fp::FeatureSet a = featureSet(in);
  const qvl::fp::FeatureSet b = featureSet(in);

  // Candidates lie where the two files overlap, and the onset ones within the lag range.
  const int64_t nA = static_cast<int64_t>(a.fingerprints.size()), nB = static_cast<int64_t>(b.fingerprints.size());
  const std::vector<qvl::fp::OffsetCandidate> scan = qvl::fp::fingerprintScan(a, b, topN, stride);
  if (scan.size() > topN) std::abort();
  for (const auto& c : scan)
    if (c.offsetFrames <= -nB || c.offsetFrames >= nA || !(c.score > 0 && c.score <= 0.5)) std::abort();

  const int64_t lags[] = {maxLag, maxLag % 700};
  for (const int64_t lag : lags) {
    const std::vector<qvl::fp::OffsetCandidate> onsets = qvl::fp::onsetNcc(a, b, lag, topN);
    if (onsets.size() > topN) std::abort();
    for (const auto& c : onsets)
      if (c.offsetFrames < -lag || c.offsetFrames > lag || !(c.score > 0)) std::abort();
  }
  return 0;
}
