#include "sync/timing_line.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sync/statistics.h"

namespace qvl::sync {
namespace {

// Times and offsets side by side, so the counting loop runs over plain arrays.
struct PointColumns {
  std::vector<double> times;
  std::vector<double> offsets;

  explicit PointColumns(const std::vector<TimingPoint>& points) {
    times.reserve(points.size());
    offsets.reserve(points.size());
    for (const TimingPoint& p : points) {
      times.push_back(p.timeA);
      offsets.push_back(p.offsetSeconds);
    }
  }

  // Points whose offset lies within tolerance of the line, the bound included.
  int32_t explainedBy(const TimingLine& line, double tolerance) const { return explainedBeyond(line, tolerance, -1); }

  static int32_t explainedIn(const TimingLine& line, double tolerance, const double* t, const double* o, size_t n) {
    // Counted in a double (exact for whole numbers), which lets the loop vectorise.
    double count = 0;
    for (size_t k = 0; k < n; ++k)
      count += std::fabs(o[k] - (line.offsetAtAnchor + (t[k] - line.anchorA) * line.slope)) <= tolerance ? 1.0 : 0.0;
    return static_cast<int32_t>(count);
  }

  // The same count when it exceeds `best`; otherwise possibly less, as the count stops once
  // the points left could no longer lift it above `best`.
  int32_t explainedBeyond(const TimingLine& line, double tolerance, int32_t best) const {
    constexpr size_t kBlock = 32;
    const size_t n = times.size();
    const double* t = times.data();
    const double* o = offsets.data();
    int32_t count = 0;
    for (size_t begin = 0; begin < n; begin += kBlock) {
      const size_t end = std::min(n, begin + kBlock);
      count += explainedIn(line, tolerance, t + begin, o + begin, end - begin);
      if (count + static_cast<int64_t>(n - end) <= best) break;
    }
    return count;
  }
};

}  // namespace

TimingLine leastSquaresLine(const std::vector<TimingPoint>& points) {
  if (points.empty()) return {};
  return leastSquaresLine(points, points.front().timeA, 1e-12);
}

TimingLine leastSquaresLine(const std::vector<TimingPoint>& points, double t0, double minDeterminant) {
  std::vector<double> weights;
  weights.reserve(points.size());
  for (const TimingPoint& p : points) weights.push_back(p.weight);
  const PointColumns columns(points);
  const LineFit fit = fitLine(columns.times, columns.offsets, weights);
  if (!(fit.weight > 0)) return {t0, 0, 0};
  if (std::fabs(fit.determinant()) < minDeterminant) return {t0, fit.meanValue, 0};
  return {t0, fit.at(t0), fit.slope};
}

TimingLine robustLine(const std::vector<TimingPoint>& points, double tolerance, int32_t& inliers) {
  inliers = 0;
  if (points.empty()) return {};
  TimingLine best{points.front().timeA, points.front().offsetSeconds, 0};
  const PointColumns columns(points);
  const std::vector<double>& t = columns.times;
  const std::vector<double>& o = columns.offsets;

  // Lines through pairs of points, subsampled to about 80 anchors on long inputs.
  const size_t n = points.size();
  const size_t stride = n <= 80 ? 1 : n / 80;
  int32_t bestCount = -1;
  for (size_t i = 0; i + stride < n; i += stride) {
    for (size_t j = i + stride; j < n; j += stride) {
      const double dt = t[j] - t[i];
      if (dt <= 0) continue;
      const TimingLine line{t[i], o[i], (o[j] - o[i]) / dt};
      const int32_t count = columns.explainedBeyond(line, tolerance, bestCount);
      if (count > bestCount) {
        bestCount = count;
        best = line;
      }
    }
  }
  if (bestCount < 0) return best;

  std::vector<TimingPoint> explained;
  for (size_t k = 0; k < n; ++k)
    if (std::fabs(o[k] - best.at(t[k])) <= tolerance) explained.push_back(points[k]);
  if (explained.size() < 2) {
    inliers = bestCount;
    return best;
  }
  const TimingLine refined = leastSquaresLine(explained);
  inliers = columns.explainedBy(refined, tolerance);
  return refined;
}

}  // namespace qvl::sync
