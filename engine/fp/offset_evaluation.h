#pragma once

#include <cstdint>
#include <vector>

#include "fp/feature_set.h"

namespace qvl::fp {

// One segment of the overlap of two files at a tested offset.
struct SegmentMatch {
  int64_t startFrameA = 0;  // first frame, in A's frames
  int64_t frames = 0;
  int64_t validFrames = 0;  // frame pairs that counted in the bit-error rate
  double ber = 0.5;
  double levelDb = -120;   // mean energy of A over the segment
  bool evaluated = false;  // enough frame pairs counted
  bool matched = false;    // evaluated and ber below the threshold
};

// The test of one offset d: frame t of A against frame t - d of B, segment by segment.
struct OffsetEvaluation {
  int64_t offsetFrames = 0;
  int64_t firstFrame = 0;  // overlap in A's frames: max(d, 0) ...
  int64_t endFrame = 0;    // ... to min(d + nB, nA), exclusive
  int32_t evaluated = 0;
  int32_t matched = 0;
  double medianBer = 0.5;              // of the evaluated segments (upper middle for an even count)
  double medianMatchedBer = 0.5;       // of the matched segments
  std::vector<SegmentMatch> segments;  // in rising startFrameA order
};

// Bit-error rate over A frames from .. to - 1 at `offset`, counting only reliable bits of
// frame pairs whose frames and predecessors are louder than the silence floor; 0.5 when
// nothing counted. `validFrames` (may be null) receives the number of pairs counted.
double rangeBer(const FeatureSet& a, const FeatureSet& b, int64_t offset, int64_t from, int64_t to,
                int64_t* validFrames);

// Cuts the overlap at `offset` into segments of segFrames (a last piece shorter than half a
// segment is dropped) and rates each: evaluated when at least minValidFraction of its frames
// counted, matched when also its rate is below berThreshold.
OffsetEvaluation evaluateOffset(const FeatureSet& a, const FeatureSet& b, int64_t offset, int64_t segFrames,
                                double berThreshold, double minValidFraction);

}  // namespace qvl::fp
