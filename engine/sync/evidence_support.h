#pragma once

#include <vector>

#include "fp/offset_evaluation.h"
#include "sync/sync_result.h"

namespace qvl::sync {

// How pair results are weighed against each other. The pair engine fills only the two
// thresholds from its own options.
struct ArbiterOptions {
  double groupToleranceSeconds = 0;  // largest gap that still chains neighbouring positions
  double competingRatio = 0;         // share of the best support at which a group competes
  double berThreshold = 0;           // a matched segment at or above this rate adds nothing
  double rThreshold = 0;             // a window adds support above this correlation
  double frameSeconds = 0.032;       // length of a fingerprint frame, where the results' segments are counted
  double windowSeconds = 2.0;        // length of a waveform window
};

// What one matched segment adds: (berThreshold - ber) / berThreshold, clamped to 0 ... 1.
double segmentSupport(double ber, double berThreshold);

// What one agreeing window adds: (r - rThreshold) / (1 - rThreshold), clamped to 0 ... 1.
double windowShare(double r, double rThreshold);

// (berThreshold - ber) / berThreshold over the matched segments, each term clamped to 0 ... 1.
double fingerprintSupport(const std::vector<fp::SegmentMatch>& segments, double berThreshold);

// (r - rThreshold) / (1 - rThreshold) over wave-matched windows outside fingerprint matches,
// each term clamped to 0 ... 1; those windows add nothing to the fingerprint's stretch twice.
double windowSupport(const std::vector<RefinedSegment>& windows, double rThreshold);

// The evidence behind one pair result: the fingerprint and window support of its segments and windows.
double evidenceSupport(const SyncResult& result, const ArbiterOptions& options);

}  // namespace qvl::sync
