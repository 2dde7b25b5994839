#pragma once

#include <cstdint>
#include <vector>

#include "sync/timing_model.h"

namespace qvl::sync {

// A straight offset line: offsetAtAnchor + (t - anchorA) * slope.
struct TimingLine {
  double anchorA = 0;
  double offsetAtAnchor = 0;
  double slope = 0;  // seconds of offset per second of A

  double at(double timeA) const { return offsetAtAnchor + (timeA - anchorA) * slope; }
  // The time of A at which the other recording starts, its own time 0: where the offset
  // equals the time itself.
  double startOfOther() const { return (offsetAtAnchor - anchorA * slope) / (1 - slope); }
};

// Weighted least-squares line through the points, anchored at `anchorA` (by default the first
// point's time). Where the times do not determine a slope (normal-equation determinant below
// `minDeterminant`), the flat line at the weighted mean; with no weight at all, 0.
TimingLine leastSquaresLine(const std::vector<TimingPoint>& points, double anchorA, double minDeterminant);
TimingLine leastSquaresLine(const std::vector<TimingPoint>& points);

// The line through two of the points that explains most of them within `tolerance`
// seconds, refined by least squares over those it explains. Expects the points in time
// order. `inliers` receives how many points the returned line explains (0 when no two
// points have different times).
TimingLine robustLine(const std::vector<TimingPoint>& points, double tolerance, int32_t& inliers);

}  // namespace qvl::sync
