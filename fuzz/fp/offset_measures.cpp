// Feature sets can come from cache files on disk: the offset measures must stay within
// their vectors whatever lengths, frames and values a damaged set holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fp/envelope_correlation.h"
#include "fp/landmark_vote.h"
#include "fp/offset_evaluation.h"
#include "fp/onset_correlation.h"

#include "feature_set_bytes.h"

using qvl::fuzz::Bytes;
using qvl::fuzz::featureSet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  const uint8_t topN = in.take<uint8_t>() % 8;
  const int64_t offset = in.take<int64_t>();
  const int64_t segFrames = in.take<int16_t>();
  const qvl::fp::FeatureSet a = featureSet(in);
  const qvl::fp::FeatureSet b = featureSet(in);
  (void)qvl::fp::landmarkVote(a, b, topN, 3);
  (void)qvl::fp::onsetCorrelation(a, b, topN, topN % 2);
  (void)qvl::fp::multibandEnvelopeCorrelation(a, b, topN);
  (void)qvl::fp::evaluateOffset(a, b, offset, segFrames, 0.3, 0.5);
  (void)qvl::fp::evaluateOffset(a, b, offset % 700, segFrames, 0.3, 0.5);
  return 0;
}
