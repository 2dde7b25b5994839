/*
 * Gathers offset measurements along the overlap of two recordings and judges how the offset
 * changes over them. measureTimingPoints grows a list of points, using those it already has to
 * predict where the next window should search. fitPairTiming takes a tolerance from the scatter of
 * such points and passes both to the general fit. unclaimedDrift needs the model from that fit and
 * derives its tolerance by the same rule, so the two verdicts are comparable.
 */
#include "sync/timing_analysis.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "sync/statistics.h"
#include "sync/timing_line.h"

namespace qvl::sync {
namespace {

// The least-squares line through the points (all of weight 1), times taken from `centre`, at
// `time`; the points' mean when the line is not determined.
double predictOffset(const std::vector<TimingPoint>& points, double centre, double time) {
  return leastSquaresLine(points, centre, 1e-9).at(time);
}

}  // namespace

std::vector<TimingPoint> measureTimingPoints(audio::MixedSegmentReader& readerA, audio::MixedSegmentReader& readerB,
                                             const SyncOptions& options, const CandResult& best, double from, double to,
                                             double offset, double fs, const CancellationToken* token,
                                             WindowWork& work) {
  const double window = options.windowSeconds;
  const double overlap = to - from;
  // An overlap of 610 s with a 10 s window and at most 60 windows gives a spacing of 10 s, and so
  // starts at 5, 15 and on to 595 s after `from`.
  const double spacing =
      std::max((overlap - window) / std::max(options.maxTimingWindows, 1), options.minTimingSpacingSeconds);
  std::vector<double> starts;
  // With a spacing of zero or less t would never advance, so no starts are planned.
  if (spacing > 0)
    for (double t = from + spacing / 2; t + window <= to; t += spacing) starts.push_back(t);

  const double centre = best.inlierTimes.empty() ? (from + to) / 2 : mean(best.inlierTimes);
  // Nearest first, so each prediction reaches only a little beyond the points already measured;
  // the stable sort takes the earlier of two equally distant starts first.
  std::stable_sort(starts.begin(), starts.end(),
                   [centre](double x, double y) { return std::fabs(x - centre) < std::fabs(y - centre); });

  std::vector<TimingPoint> points;
  // Inlier times are window starts while points carry window centres, hence the half window added.
  for (size_t i = 0; i < best.inlierTimes.size(); ++i)
    points.push_back({best.inlierTimes[i] + window / 2, best.inlierOffsets[i], 1.0, best.inlierR[i]});

  const fp::OffsetEvaluation& e = *best.evaluation;
  for (double t : starts) {
    if (isCancelled(token)) break;
    const double mid = t + window / 2;
    // Three points or fewer give too shaky a slope to extrapolate, so the caller's offset serves
    // until there are four.
    const double expected = points.size() <= 3 ? offset : predictOffset(points, centre, mid);
    const RefinedSegment w = measureWindow(readerA, readerB, options, t, expected, token, work);
    if (!w.valid) continue;
    const bool inMatch = std::any_of(e.segments.begin(), e.segments.end(), [&](const fp::SegmentMatch& s) {
      return s.matched && static_cast<double>(s.startFrameA) * fs <= t &&
             t < static_cast<double>(s.startFrameA + s.frames) * fs;
    });
    // A window below the correlation threshold still counts if it starts inside a matched
    // fingerprint segment and has a sharp peak. Accepted points steer later predictions, so a
    // wrong one would misplace the searches that follow.
    if (w.r >= options.rThreshold || (inMatch && w.sharpness >= 8.0))
      points.push_back({mid, w.offsetSeconds, 1.0, w.r});
  }
  return points;
}

namespace {

// Filled by position in the field order of TimingFitOptions. The first value, the tolerance, is
// replaced for each pair in fitPairTiming.
constexpr TimingFitOptions kPairFit{0.5, 0.85, 3, 4, 1.0, 8, 60.0, 3.0, 300.0};

std::vector<TimingPoint> inTimeOrder(std::vector<TimingPoint> points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const TimingPoint& x, const TimingPoint& y) { return x.timeA < y.timeA; });
  return points;
}

// Milliseconds: one and a half times the points' median step-to-step change, within the bounds.
double pairTolerance(const std::vector<TimingPoint>& sorted, const SyncOptions& options) {
  std::vector<double> steps;
  for (size_t i = 1; i < sorted.size(); ++i)
    steps.push_back(std::fabs(sorted[i].offsetSeconds - sorted[i - 1].offsetSeconds) * 1000);
  // The median keeps a single large jump from widening the tolerance. With a configured 0.5 ms, a
  // median step of 0.6 ms gives 0.9 ms, and one of 4 ms gives 6 ms, cut to 2 ms.
  const double m = 1.5 * median(steps);
  return m < options.consistencyToleranceMs ? options.consistencyToleranceMs : std::min(m, 2.0);
}

}  // namespace

TimingModel fitPairTiming(const std::vector<TimingPoint>& points, const SyncOptions& options) {
  TimingFitOptions fit = kPairFit;
  fit.toleranceMs = pairTolerance(inTimeOrder(points), options);
  return fitTimingModel(points, fit);
}

std::optional<TimingLine> unclaimedDrift(const std::vector<TimingPoint>& points, const TimingModel& model,
                                         const SyncOptions& options) {
  const std::vector<TimingPoint> sorted = inTimeOrder(points);
  if (sorted.size() < 2) return std::nullopt;
  const double tol = pairTolerance(sorted, options) / 1000;
  int32_t inliers = 0;
  const TimingLine line = robustLine(sorted, tol, inliers);
  const double ppm = std::fabs(line.slope) * 1e6;
  const double change = std::fabs(line.slope) * (sorted.back().timeA - sorted.front().timeA);
  // The model stores a share, so this recovers the whole count; rounding removes the
  // floating-point error that could upset the comparison below.
  const double modelled = std::round(model.explained * static_cast<double>(sorted.size()));
  // With ten points at least nine must lie on the line, since 8.5 is the bound. The point count
  // and minimum span that fitTimingModel demands are not tested here, which lets short drifts
  // through.
  if (inliers < kPairFit.minExplained * static_cast<double>(sorted.size()) || inliers <= modelled ||
      ppm < kPairFit.minDriftPpm || ppm > kPairFit.maxDriftPpm || change <= tol)
    return std::nullopt;
  return line;
}

}  // namespace qvl::sync
