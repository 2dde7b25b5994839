/*
 * Picks a simple description of how an offset behaves over time and answers queries from it.
 * fitTimingModel sorts the points and tries a constant offset, then one drifting line, then
 * several sections; a constant gives way to an admissible drift that explains more points. If
 * nothing explains enough, the best constant is kept under the irregular kind. The queries read
 * only the sections of the finished model, each a start time, an offset there and a slope.
 */
#include "sync/timing_model.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "sync/statistics.h"
#include "sync/timing_line.h"

namespace qvl::sync {
namespace {

// By time, equal times by their values, so the input order never matters; the IEEE total
// order keeps the sort sound even for NaN.
bool timeOrder(const TimingPoint& x, const TimingPoint& y) {
  // The first field that differs decides. The correlation r is left out, as the fit never reads
  // it.
  for (const auto& [a, b] :
       {std::pair{x.timeA, y.timeA}, std::pair{x.offsetSeconds, y.offsetSeconds}, std::pair{x.weight, y.weight}}) {
    const std::strong_ordering c = std::strong_order(a, b);
    if (c != 0) return c < 0;
  }
  return false;
}

bool within(double offset, double value, double tol) { return std::fabs(offset - value) <= tol; }

double rmsMs(const std::vector<double>& residuals) {
  if (residuals.empty()) return 0;
  double sum = 0;
  for (double r : residuals) sum += r * r;
  // Residuals are in seconds, the result in milliseconds: 0.003 and 0.004 give about 3.54.
  return 1000 * std::sqrt(sum / static_cast<double>(residuals.size()));
}

// The section of the points within tol of one offset, and their residual spread.
TimingSection constantSection(const std::vector<TimingPoint>& points, double offset, double tol,
                              double& rmsResidualMs) {
  TimingSection section;
  section.offsetAtFrom = offset;
  std::vector<double> residuals;
  for (const TimingPoint& p : points) {
    if (!within(p.offsetSeconds, offset, tol)) continue;
    // Relies on points in time order: the first one within tolerance sets the start, and each
    // later one moves the end.
    if (residuals.empty()) section.fromA = p.timeA;
    section.toA = p.timeA;
    residuals.push_back(p.offsetSeconds - offset);
  }
  section.points = static_cast<int32_t>(residuals.size());
  rmsResidualMs = rmsMs(residuals);
  return section;
}

// Whether a slope is believed as a clock drift over a stretch of `span` seconds.
bool believableDrift(double slope, double span, double tol, const TimingFitOptions& options) {
  // The slope must also move the offset by more than the tolerance: 50 ppm over 100 s is 5 ms, but
  // over 5 s only 0.25 ms, lost in a tolerance of 0.5 ms.
  const double ppm = std::fabs(slope) * 1e6;
  return ppm >= options.minDriftPpm && std::fabs(slope) * span > tol && span >= options.minDriftSpanSeconds &&
         ppm <= options.maxDriftPpm;
}

struct SectionsFit {
  std::vector<TimingSection> sections;
  int32_t inliers = 0;
  double rmsResidualMs = 0;
};

// Takes out, one after another, the stretches that one line explains, and fits each.
SectionsFit fitSections(const std::vector<TimingPoint>& points, double tol, const TimingFitOptions& options) {
  std::vector<std::vector<TimingPoint>> groups;
  std::vector<TimingPoint> remaining = points;
  for (int32_t pass = 0;; ++pass) {
    if (remaining.size() < static_cast<size_t>(std::max(options.minSectionPoints, 0))) break;
    int32_t inliers = 0;
    const TimingLine line = robustLine(remaining, tol, inliers);
    if (inliers < options.minSectionPoints) break;
    std::vector<TimingPoint> group;
    for (const TimingPoint& p : remaining)
      if (within(p.offsetSeconds, line.at(p.timeA), tol)) group.push_back(p);
    // The lines below read the group's first and last point. A non-empty group also guarantees
    // that the erase shrinks `remaining`.
    if (group.empty()) break;
    const double from = group.front().timeA, to = group.back().timeA;
    // Clears the whole time range, not just the group, so outliers inside a stretch cannot form a
    // section of their own; they stay unexplained.
    std::erase_if(remaining, [&](const TimingPoint& p) { return p.timeA >= from && p.timeA <= to; });
    groups.push_back(std::move(group));
    // With maxSections 4 this stops after pass 5, at six groups. fitTimingModel rejects more than
    // four anyway, so further passes would change nothing there.
    if (pass > options.maxSections) break;
  }
  // Groups were found in the order robustLine picked them, while the model promises sections in
  // time order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& x, const auto& y) { return x.front().timeA < y.front().timeA; });

  SectionsFit fit;
  std::vector<double> residuals;
  for (const std::vector<TimingPoint>& group : groups) {
    const double from = group.front().timeA, to = group.back().timeA;
    TimingLine line = group.size() == 1 ? TimingLine{from, group.front().offsetSeconds, 0} : leastSquaresLine(group);
    // A slope that is not believable is replaced by a flat line at the median offset, so noise in
    // a short section is not reported as drift.
    if (!believableDrift(line.slope, to - from, tol, options)) {
      std::vector<double> offsets;
      for (const TimingPoint& p : group) offsets.push_back(p.offsetSeconds);
      line = {from, median(std::move(offsets)), 0};
    }
    fit.sections.push_back({from, to, line.at(from), line.slope * 1e6, static_cast<int32_t>(group.size())});
    for (const TimingPoint& p : group) {
      const double r = p.offsetSeconds - line.at(p.timeA);
      // Refitting or flattening can push a member outside the tolerance. It still counts in the
      // section's points, but not among the inliers.
      if (std::fabs(r) <= tol) residuals.push_back(r);
    }
  }
  fit.inliers = static_cast<int32_t>(residuals.size());
  fit.rmsResidualMs = rmsMs(residuals);
  return fit;
}

std::string jumpsText(const std::vector<TimingSection>& sections) {
  std::string text;
  for (size_t k = 1; k < sections.size(); ++k) {
    const TimingSection& p = sections[k - 1];
    const TimingSection& s = sections[k];
    // The jump is measured against the previous section's line carried on to the new start. From
    // 1.000 s at 0 s with 100 ppm, the line reaches 1.010 s at 100 s; a section starting there at
    // 1.030 s is a jump of +20.0 ms.
    const double jumpMs = 1000 * (s.offsetAtFrom - (p.offsetAtFrom + (s.fromA - p.fromA) * p.driftPpm * 0.000001));
    text += fmt::format("{}{:+.1f} ms at A {:.1f} s", k == 1 ? "" : ", ", jumpMs, (p.toA + s.fromA) / 2);
  }
  return text;
}

// The first section holding the time, else the one whose centre is nearest (the earlier on a tie).
const TimingSection& sectionAt(const std::vector<TimingSection>& sections, double timeA) {
  for (const TimingSection& s : sections)
    if (s.fromA <= timeA && timeA <= s.toA) return s;
  // Needs at least one section, which both callers check. Distance is taken to centres, not edges:
  // between sections 0 to 100 and 110 to 120, time 104 goes to the second, 11 from its centre
  // against 54.
  const TimingSection* use = &sections.front();
  double nearest = std::fabs((use->fromA + use->toA) / 2 - timeA);
  for (const TimingSection& s : sections) {
    const double distance = std::fabs((s.fromA + s.toA) / 2 - timeA);
    if (distance < nearest) {
      use = &s;
      nearest = distance;
    }
  }
  return *use;
}

TimingLine lineOf(const TimingSection& s) { return {s.fromA, s.offsetAtFrom, s.driftPpm * 0.000001}; }

}  // namespace

const char* toString(TimingKind kind) {
  switch (kind) {
    case TimingKind::unknown:
      return "unknown";
    case TimingKind::constant:
      return "constant";
    case TimingKind::drift:
      return "drift";
    case TimingKind::piecewise:
      return "piecewise";
    case TimingKind::irregular:
      return "irregular";
  }
  return "?";
}

double TimingModel::offsetAt(double timeA) const {
  if (sections.empty()) return 0;
  const TimingSection& use = sectionAt(sections, timeA);
  // From 2.0 s at 100 s with 50 ppm, the offset at 1100 s is 2.05 s. Times before fromA
  // extrapolate backwards in the same way.
  return use.offsetAtFrom + (timeA - use.fromA) * use.driftPpm * 0.000001;
}

double TimingModel::startOfOther(double nearA) const {
  // Different values of nearA can give different starts when the model has several sections,
  // because each line is extended on its own.
  return sections.empty() ? 0 : lineOf(sectionAt(sections, nearA)).startOfOther();
}

TimingModel fitTimingModel(std::vector<TimingPoint> points, const TimingFitOptions& options) {
  TimingModel model;
  const size_t n = points.size();
  model.points = static_cast<int32_t>(n);
  if (n == 0) return model;
  // One point cannot show a drift, so it becomes a constant section of zero length that explains
  // everything.
  if (n == 1) {
    const TimingPoint& p = points.front();
    model.kind = TimingKind::constant;
    model.sections.push_back({p.timeA, p.timeA, p.offsetSeconds, 0, 1});
    model.explained = 1.0;
    model.explanation = "single measurement";
    return model;
  }

  // The steps below depend on time order: robustLine expects it, the span is last minus first, and
  // ties for the mode go to the earliest point.
  std::sort(points.begin(), points.end(), timeOrder);
  const double tol = options.toleranceMs / 1000;
  const double count = static_cast<double>(n);

  // Constant candidate: the offset that most points agree with, first in time on ties.
  size_t modeCount = 0;
  double mode = 0;
  // Each point's offset is tried as the centre. For 0, 0.4 and 0.8 ms with a tolerance of 0.5 ms
  // the counts are 2, 3 and 2, so 0.4 ms wins. The cost grows with the square of the number of
  // points.
  for (const TimingPoint& p : points) {
    size_t c = 0;
    for (const TimingPoint& q : points) c += within(q.offsetSeconds, p.offsetSeconds, tol);
    if (c > modeCount) {
      modeCount = c;
      mode = p.offsetSeconds;
    }
  }
  std::vector<double> modeOffsets;
  for (const TimingPoint& p : points)
    if (within(p.offsetSeconds, mode, tol)) modeOffsets.push_back(p.offsetSeconds);
  const int32_t constInliers = static_cast<int32_t>(modeOffsets.size());
  const double constOffset = median(std::move(modeOffsets));

  // Drift candidate: one line through all points.
  int32_t lineInliers = 0;
  const TimingLine line = robustLine(points, tol, lineInliers);
  const double ppm = std::fabs(line.slope) * 1e6;
  const double span = points.back().timeA - points.front().timeA;
  const double change = std::fabs(line.slope) * span;
  const bool driftVisible = change > tol && ppm >= options.minDriftPpm;
  // Stricter than visible: with a tolerance of 0.5 ms and a factor of 3 the drift must reach 1.5
  // ms, so 10 ppm over 100 s, 1 ms, is visible but not admissible. The clamp keeps a negative
  // option from becoming a huge unsigned number.
  const bool driftAdmissible = n >= static_cast<size_t>(std::max(options.minModelPoints, 0)) &&
                               span >= options.minDriftSpanSeconds && ppm <= options.maxDriftPpm &&
                               change >= options.minDriftChangeFactor * tol;
  const bool driftTaken = driftVisible && driftAdmissible;

  // On equal counts the constant wins; a drift must explain strictly more points to displace it.
  if (constInliers >= options.minExplained * count && (!driftTaken || lineInliers <= constInliers)) {
    model.kind = TimingKind::constant;
    // Membership is tested again around the median, whereas constInliers was counted around the
    // mode, so the section's point count can differ from it.
    model.sections.push_back(constantSection(points, constOffset, tol, model.rmsResidualMs));
    model.explained = constInliers / count;
    model.explanation = fmt::format("constant offset {:.6f} s ({} of {} measurements within {:.2f} ms)", constOffset,
                                    constInliers, n, options.toleranceMs);
    return model;
  }

  if (lineInliers >= options.minExplained * count && driftTaken) {
    TimingSection section;
    std::vector<double> residuals;
    for (const TimingPoint& p : points) {
      const double r = p.offsetSeconds - line.at(p.timeA);
      if (std::fabs(r) > tol) continue;
      if (residuals.empty()) section.fromA = p.timeA;
      section.toA = p.timeA;
      residuals.push_back(r);
    }
    // Moves the anchor to the first explained point without changing the line itself.
    section.offsetAtFrom = line.at(section.fromA);
    section.driftPpm = line.slope * 1e6;
    section.points = static_cast<int32_t>(residuals.size());
    model.kind = TimingKind::drift;
    model.sections.push_back(section);
    model.explained = lineInliers / count;
    model.rmsResidualMs = rmsMs(residuals);
    // Seconds per second times 3600 s and 1000 ms: 10 ppm reads as +36.0 ms per hour.
    model.explanation = fmt::format("clock drift {:+.2f} ppm ({:+.1f} ms per hour); offset {:.6f} s at A {:.1f} s",
                                    section.driftPpm, line.slope * 3600000, section.offsetAtFrom, section.fromA);
    return model;
  }

  SectionsFit sections = fitSections(points, tol, options);
  model.explained = sections.inliers / count;
  model.rmsResidualMs = sections.rmsResidualMs;
  const int32_t sectionCount = static_cast<int32_t>(sections.sections.size());
  if (n >= static_cast<size_t>(std::max(options.minModelPoints, 0)) && sectionCount >= 2 &&
      sectionCount <= options.maxSections && model.explained >= options.minExplained) {
    model.kind = TimingKind::piecewise;
    // Built before the move below, which empties the local list.
    model.explanation = fmt::format("{} sections; offset jumps: {}", sectionCount, jumpsText(sections.sections));
    model.sections = std::move(sections.sections);
    return model;
  }

  double unusedRms = 0;
  model.kind = TimingKind::irregular;
  // The constant is kept even though it explains too little, so that offsetAt still has a section
  // to answer from.
  model.sections.push_back(constantSection(points, constOffset, tol, unusedRms));
  model.explained = constInliers / count;
  model.explanation = fmt::format(
      "no timing model explains the measurements (best: constant {} of {}, drift {} of {}, sections {} of {})",
      constInliers, n, lineInliers, n, sections.inliers, n);
  return model;
}

}  // namespace qvl::sync
