/*
 * Turns match results into one support number: each matched segment or counted window adds a share
 * from 0 to 1 by how far it clears its threshold.
 */
#include "sync/evidence_support.h"

#include <algorithm>

namespace qvl::sync {

double segmentSupport(double ber, double berThreshold) {
  // With a threshold of 0.4, a rate of 0.1 gives 0.75 and a rate of 0.5 is clamped to 0.
  return std::clamp((berThreshold - ber) / berThreshold, 0.0, 1.0);
}

// The threshold must be below 1, or the divisor is not positive.
double windowShare(double r, double rThreshold) { return std::clamp((r - rThreshold) / (1 - rThreshold), 0.0, 1.0); }

double fingerprintSupport(const std::vector<fp::SegmentMatch>& segments, double berThreshold) {
  double sum = 0;
  for (const fp::SegmentMatch& s : segments)
    if (s.matched) sum += segmentSupport(s.ber, berThreshold);
  return sum;
}

double windowSupport(const std::vector<RefinedSegment>& windows, double rThreshold) {
  double sum = 0;
  for (const RefinedSegment& w : windows)
    if (w.waveMatched && !w.inFpMatch) sum += windowShare(w.r, rThreshold);
  return sum;
}

double evidenceSupport(const SyncResult& result, const ArbiterOptions& options) {
  return fingerprintSupport(result.segments, options.berThreshold) + windowSupport(result.windows, options.rThreshold);
}

}  // namespace qvl::sync
