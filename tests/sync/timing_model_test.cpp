/*
 * Checks how measured offsets between two recordings, each taken at a time on A, are turned into a
 * timing model: constant, drift, piecewise or irregular. Most tests build points on known lines,
 * fit them and compare the kind, the sections and the explanation text with values worked out by
 * hand. Others fill in sections directly to test reading the model back, as the offset at a time
 * or as the start of the other recording. The last ones test the two line fits on their own: one
 * that withstands outliers and one that weights its points.
 */
#include "sync/timing_model.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sync/timing_line.h"

namespace qvl::sync {
namespace {

// Points every `step` seconds from `start` on the line offset + ppm·(t − start).
std::vector<TimingPoint> linePoints(int count, double start, double step, double offset, double ppm = 0) {
  std::vector<TimingPoint> points;
  for (int k = 0; k < count; ++k) {
    const double t = start + k * step;
    // The drift is counted from the first point, so `offset` is the exact value at `start`.
    // Example: 20 ppm after 300 s adds 300 × 20e-6 = 0.006 s. Every point has weight 1.
    points.push_back({t, offset + (t - start) * ppm * 1e-6, 1.0});
  }
  return points;
}

// Appends the parts in the order given without sorting, so parts that overlap in time give points
// out of time order.
std::vector<TimingPoint> joined(std::vector<std::vector<TimingPoint>> parts) {
  std::vector<TimingPoint> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Compares doubles with exact equality on purpose: the same points in another order must give the
// same bits, not just a close fit. The size check is fatal because the loop indexes both section
// lists.
void expectSameModel(const TimingModel& x, const TimingModel& y) {
  EXPECT_EQ(x.kind, y.kind);
  EXPECT_EQ(x.explanation, y.explanation);
  EXPECT_EQ(x.explained, y.explained);
  EXPECT_EQ(x.rmsResidualMs, y.rmsResidualMs);
  EXPECT_EQ(x.points, y.points);
  ASSERT_EQ(x.sections.size(), y.sections.size());
  for (size_t k = 0; k < x.sections.size(); ++k) {
    EXPECT_EQ(x.sections[k].fromA, y.sections[k].fromA);
    EXPECT_EQ(x.sections[k].toA, y.sections[k].toA);
    EXPECT_EQ(x.sections[k].offsetAtFrom, y.sections[k].offsetAtFrom);
    EXPECT_EQ(x.sections[k].driftPpm, y.sections[k].driftPpm);
    EXPECT_EQ(x.sections[k].points, y.sections[k].points);
  }
}

TEST(TimingModel, NoMeasurementsIsUnknown) {
  const TimingModel model = fitTimingModel({}, {});
  EXPECT_EQ(model.kind, TimingKind::unknown);
  EXPECT_TRUE(model.sections.empty());
  EXPECT_EQ(model.explained, 0);
  EXPECT_EQ(model.points, 0);
  EXPECT_EQ(model.explanation, "");
  // A model without sections answers 0 for any time, so callers need no check before asking.
  EXPECT_EQ(model.offsetAt(-5), 0);
  EXPECT_EQ(model.offsetAt(100), 0);
}

TEST(TimingModel, SingleMeasurement) {
  const TimingModel model = fitTimingModel({{42.0, 1.25, 1.0}}, {});
  EXPECT_EQ(model.kind, TimingKind::constant);
  ASSERT_EQ(model.sections.size(), 1u);
  // One point gives a section of zero length whose offset then holds at all times.
  EXPECT_EQ(model.sections[0].fromA, 42.0);
  EXPECT_EQ(model.sections[0].toA, 42.0);
  EXPECT_EQ(model.sections[0].offsetAtFrom, 1.25);
  EXPECT_EQ(model.sections[0].points, 1);
  EXPECT_EQ(model.explained, 1.0);
  EXPECT_EQ(model.explanation, "single measurement");
  EXPECT_EQ(model.offsetAt(1000), 1.25);
}

TEST(TimingModel, TwoDisagreeingMeasurementsAreIrregular) {
  // The offsets lie 10 ms apart, far beyond the 0.50 ms tolerance. A line meets both points, but
  // at 0.010 s / 10 s = 1000 ppm, so a full count alone does not make it drift. The model falls
  // back to the first offset, and `explained` is the constant's share, 1 of 2.
  const TimingModel model = fitTimingModel({{10.0, 2.0, 1.0}, {20.0, 2.010, 1.0}}, {});
  EXPECT_EQ(model.kind, TimingKind::irregular);
  ASSERT_EQ(model.sections.size(), 1u);
  EXPECT_EQ(model.sections[0].offsetAtFrom, 2.0);
  EXPECT_EQ(model.sections[0].fromA, 10.0);
  EXPECT_EQ(model.explained, 0.5);
  EXPECT_EQ(model.explanation,
            "no timing model explains the measurements (best: constant 1 of 2, drift 2 of 2, sections 0 of 2)");
}

TEST(TimingModel, EqualMeasurementsAreConstant) {
  const TimingModel model = fitTimingModel(linePoints(12, 5, 30, -0.75), {});
  EXPECT_EQ(model.kind, TimingKind::constant);
  EXPECT_EQ(model.explained, 1.0);
  EXPECT_EQ(model.rmsResidualMs, 0);
  ASSERT_EQ(model.sections.size(), 1u);
  EXPECT_EQ(model.sections[0].fromA, 5);
  // The last of the 12 points: 5 + 11 × 30 = 335.
  EXPECT_EQ(model.sections[0].toA, 335);
  EXPECT_EQ(model.sections[0].points, 12);
  EXPECT_EQ(model.explanation, "constant offset -0.750000 s (12 of 12 measurements within 0.50 ms)");
}

TEST(TimingModel, ConstantWithOutlierUsesMedianOfAgreeingPoints) {
  // Offsets in ms: four near 3.0, one far away; the median of the four is 3.15 ms.
  std::vector<TimingPoint> points{{0, 0.0030, 1}, {10, 0.0033, 1}, {20, 0.0031, 1}, {30, 0.0032, 1}, {40, 0.0500, 1}};
  // Four of five points agree, a share of exactly 0.8, so this also shows that reaching the limit
  // is enough.
  TimingFitOptions options;
  options.minExplained = 0.8;
  const TimingModel model = fitTimingModel(points, options);
  EXPECT_EQ(model.kind, TimingKind::constant);
  EXPECT_NEAR(model.sections[0].offsetAtFrom, 0.00315, 1e-12);
  EXPECT_EQ(model.sections[0].points, 4);
  // The section ends at the last agreeing point; the outlier at 40 s does not stretch it.
  EXPECT_EQ(model.sections[0].toA, 30);
  EXPECT_DOUBLE_EQ(model.explained, 0.8);
  // Residuals ±0.15 and ±0.05 ms.
  EXPECT_NEAR(model.rmsResidualMs, std::sqrt((2 * 0.15 * 0.15 + 2 * 0.05 * 0.05) / 4), 1e-9);
}

TEST(TimingModel, CleanDriftLine) {
  // 20 points over 600 s on +20 ppm: 12 ms over the span.
  const TimingModel model = fitTimingModel(linePoints(20, 0, 600.0 / 19, 1.5, 20), {});
  EXPECT_EQ(model.kind, TimingKind::drift);
  ASSERT_EQ(model.sections.size(), 1u);
  EXPECT_NEAR(model.sections[0].driftPpm, 20, 1e-6);
  EXPECT_NEAR(model.sections[0].offsetAtFrom, 1.5, 1e-9);
  EXPECT_EQ(model.sections[0].points, 20);
  EXPECT_EQ(model.explained, 1.0);
  EXPECT_NEAR(model.rmsResidualMs, 0, 1e-6);
  // The hourly figure is the slope over 3600 s: 20e-6 × 3600 = 0.072 s, or 72 ms.
  EXPECT_EQ(model.explanation, "clock drift +20.00 ppm (+72.0 ms per hour); offset 1.500000 s at A 0.0 s");
  EXPECT_NEAR(model.offsetAt(300), 1.5 + 300 * 20e-6, 1e-9);
}

TEST(TimingModel, DriftOutsideBelievableRangeIsNotDrift) {
  // Over the 600 s span 0.5 ppm adds up to 0.3 ms, at most 0.15 ms either side of the middle. At
  // 400 ppm neighbouring points already differ by about 12.6 ms, so no constant can hold them.
  struct Case {
    double ppm;
    TimingKind kind;
  };
  // 0.5 ppm stays within the tolerance (constant); 400 ppm is one steep line that no
  // kind accepts.
  for (const Case& c : {Case{0.5, TimingKind::constant}, Case{-0.5, TimingKind::constant},
                        Case{400, TimingKind::irregular}, Case{-400, TimingKind::irregular}}) {
    const TimingModel model = fitTimingModel(linePoints(20, 0, 600.0 / 19, 0.2, c.ppm), {});
    EXPECT_EQ(model.kind, c.kind) << c.ppm;
    // A slope that was turned down must not remain in the section, even when the result is
    // irregular.
    EXPECT_EQ(model.sections.at(0).driftPpm, 0) << c.ppm;
  }
}

TEST(TimingModel, JumpGivesTwoSections) {
  const TimingModel model = fitTimingModel(joined({linePoints(10, 0, 10, 1.0), linePoints(10, 100, 10, 1.040)}), {});
  EXPECT_EQ(model.kind, TimingKind::piecewise);
  ASSERT_EQ(model.sections.size(), 2u);
  EXPECT_EQ(model.sections[0].fromA, 0);
  EXPECT_EQ(model.sections[0].toA, 90);
  EXPECT_EQ(model.sections[1].fromA, 100);
  EXPECT_EQ(model.sections[1].offsetAtFrom, 1.040);
  EXPECT_EQ(model.explained, 1.0);
  // The jump is placed halfway between the last point of one section and the first of the next:
  // (90 + 100) / 2 = 95 s.
  EXPECT_EQ(model.explanation, "2 sections; offset jumps: +40.0 ms at A 95.0 s");
  EXPECT_EQ(model.offsetAt(50), 1.0);
  EXPECT_EQ(model.offsetAt(150), 1.040);
}

TEST(TimingModel, DriftingSectionsCarryTheirLineIntoTheJump) {
  // Second stretch drifts +50 ppm from 2.0 s; the first drops back by 25 ms at 300 s.
  const TimingModel model =
      fitTimingModel(joined({linePoints(12, 0, 20, 2.0, 50), linePoints(12, 300, 20, 2.0 - 0.025)}), {});
  EXPECT_EQ(model.kind, TimingKind::piecewise);
  ASSERT_EQ(model.sections.size(), 2u);
  // Each section chooses its own shape. The first moves 220 s × 50e-6 = 11 ms, too much for a
  // constant, while the second is flat and gets a drift of exactly 0.
  EXPECT_NEAR(model.sections[0].driftPpm, 50, 1e-6);
  EXPECT_EQ(model.sections[1].driftPpm, 0);
  // The first line at 300 s stands at 2.015 s: the jump is −40 ms, placed at (220 + 300) / 2.
  EXPECT_EQ(model.explanation, "2 sections; offset jumps: -40.0 ms at A 260.0 s");
}

TEST(TimingModel, FiveStretchesAreIrregular) {
  // Neighbouring stretches differ by 40 to 100 ms, so none can merge within the tolerance.
  const double offsetsMs[] = {0, 40, -30, 70, 20};
  std::vector<std::vector<TimingPoint>> parts;
  for (int s = 0; s < 5; ++s) parts.push_back(linePoints(10, 100.0 * s, 10, 3 + offsetsMs[s] / 1000));
  const TimingModel model = fitTimingModel(joined(parts), {});
  EXPECT_EQ(model.kind, TimingKind::irregular);
  // Sections would cover 50 of 50 points, but five of them are not accepted as a model. The share
  // reported is that of the constant, 10 of 50.
  EXPECT_EQ(model.explained, 10 / 50.0);
  EXPECT_EQ(model.explanation,
            "no timing model explains the measurements (best: constant 10 of 50, drift 10 of 50, sections 50 of 50)");
}

TEST(TimingModel, InputOrderDoesNotMatter) {
  std::mt19937 random(7);
  // A spread of 0.1 ms stays mostly inside the 0.50 ms tolerance, yet makes the offsets differ, so
  // a sum taken in another order could show in the last bits.
  std::normal_distribution<double> noise(0, 0.0001);
  const std::vector<std::vector<TimingPoint>> inputs = {
      linePoints(20, 0, 600.0 / 19, 1.5, 20),
      joined({linePoints(10, 0, 10, 1.0), linePoints(10, 100, 10, 1.040)}),
      // Equal times with different offsets, and noise.
      joined({linePoints(15, 0, 10, 0.5), linePoints(15, 0, 10, 0.5002), linePoints(5, 0, 30, 0.6)}),
  };
  // Each input is copied because the noise and the shuffles change it. The shuffles build on one
  // another, and every round is compared with the fit of the unshuffled points.
  for (std::vector<TimingPoint> points : inputs) {
    for (TimingPoint& p : points) p.offsetSeconds += noise(random);
    const TimingModel ordered = fitTimingModel(points, {});
    for (int round = 0; round < 5; ++round) {
      std::shuffle(points.begin(), points.end(), random);
      expectSameModel(fitTimingModel(points, {}), ordered);
    }
  }
}

TEST(TimingModel, NonFiniteMeasurementsDoNotBreakTheFit) {
  std::vector<TimingPoint> points = linePoints(20, 0, 10, 0.25);
  points[3].offsetSeconds = std::nan("");
  // This point has no usable time but still a good offset, and it counts as agreeing with the
  // constant. Hence 18 of 20 below and not 17; the unusable points stay in the total.
  points[7].timeA = std::nan("");
  points[9].offsetSeconds = INFINITY;
  const TimingModel model = fitTimingModel(points, {});
  EXPECT_EQ(model.kind, TimingKind::constant);
  EXPECT_EQ(model.sections.at(0).offsetAtFrom, 0.25);
  EXPECT_EQ(model.explanation, "constant offset 0.250000 s (18 of 20 measurements within 0.50 ms)");
}

TEST(TimingModel, OffsetAtBetweenSectionsUsesNearerCentre) {
  TimingModel model;
  // The values are start, end, offset at the start, drift in ppm and points. At 16 s the second
  // centre is nearer (9 s against 11 s), so its line is carried back 4 s before its start: 2.0 - 4
  // × 0.001 = 1.996.
  model.sections = {{0, 10, 1.0, 0, 5}, {20, 30, 2.0, 1000, 5}};
  EXPECT_EQ(model.offsetAt(5), 1.0);
  EXPECT_EQ(model.offsetAt(15), 1.0);  // halfway between centres 5 and 25: the earlier
  EXPECT_DOUBLE_EQ(model.offsetAt(16), 2.0 - 4 * 0.001);
  EXPECT_DOUBLE_EQ(model.offsetAt(40), 2.0 + 20 * 0.001);
  EXPECT_EQ(model.offsetAt(-100), 1.0);
}

// B starts at `start` on A and its offset drifts by `ppm`; the sections were measured from 6 s of
// A on, so a B that began before A is found only by carrying the line back.
TEST(TimingModel, StartOfOtherIsWhereTheOffsetEqualsTheTime) {
  struct Case {
    double start, ppm;
  };
  for (const Case c : {Case{-140, 40}, Case{-70, -100}, Case{25, 300}, Case{-3600, -300}}) {
    SCOPED_TRACE(c.start);
    // B's time u lies at t = start + u·(1 + ppm·1e-6) on A, so the offset t − u drifts by
    // ppm / (1 + ppm·1e-6) per second of A.
    const double slope = c.ppm * 1e-6 / (1 + c.ppm * 1e-6);
    // Measurements can begin only where both recordings run, so a negative start is raised to 0
    // before the 6 s are added. For a start of -140 the section begins at 6, and the line must be
    // carried back 146 s.
    const double from = std::max(c.start, 0.0) + 6;
    TimingModel drift;
    drift.sections = {{from, from + 120, c.start + (from - c.start) * slope, slope * 1e6, 12}};
    EXPECT_NEAR(drift.startOfOther(0), c.start, 1e-9);
    // Checks the definition itself: at the start of B, the time on A and the offset are the same
    // number.
    EXPECT_NEAR(drift.offsetAt(drift.startOfOther(0)), drift.startOfOther(0), 1e-9);
    const TimingLine line{from, drift.sections[0].offsetAtFrom, slope};
    EXPECT_NEAR(line.startOfOther(), c.start, 1e-9);
  }

  // The section in force near the given time carries its own line.
  TimingModel sections;
  sections.sections = {{10, 20, -5.0, 100, 5}, {40, 50, -5.5, 0, 5}};
  // Solves t = -5 + (t - 10) × 100e-6 for t. Taking the offset at the section's start as the
  // answer would miss by about 1.5 ms.
  EXPECT_NEAR(sections.startOfOther(0), (-5.0 - 10 * 100e-6) / (1 - 100e-6), 1e-12);
  // With no drift the offset is the same everywhere, so it is the start itself.
  EXPECT_EQ(sections.startOfOther(45), -5.5);
  EXPECT_EQ(TimingModel{}.startOfOther(3), 0);
}

TEST(TimingModel, KindWords) {
  EXPECT_STREQ(toString(TimingKind::unknown), "unknown");
  EXPECT_STREQ(toString(TimingKind::constant), "constant");
  EXPECT_STREQ(toString(TimingKind::drift), "drift");
  EXPECT_STREQ(toString(TimingKind::piecewise), "piecewise");
  EXPECT_STREQ(toString(TimingKind::irregular), "irregular");
  EXPECT_STREQ(toString(static_cast<TimingKind>(5)), "?");
  EXPECT_STREQ(toString(static_cast<TimingKind>(-1)), "?");
}

TEST(RobustLine, FindsTheLineThroughOutliersOnLongInputs) {
  // 200 points (pairs subsampled) on 1.0 s + 100 ppm; every fourth point is thrown off.
  std::vector<TimingPoint> points = linePoints(200, 0, 5, 1.0, 100);
  // Throws off 50 of the 200 points by 10, 20 or 30 ms, far outside the 0.5 ms tolerance, which
  // leaves the 150 inliers expected below. The very first point is among them, so the line cannot
  // simply trust where the data begins.
  for (size_t k = 0; k < points.size(); k += 4) points[k].offsetSeconds += 0.01 * (1 + k % 3);
  int32_t inliers = 0;
  const TimingLine line = robustLine(points, 0.0005, inliers);
  EXPECT_EQ(inliers, 150);
  // So tight a bound holds only if the outliers have no pull at all; averaging them in would tilt
  // the line.
  EXPECT_NEAR(line.slope, 100e-6, 1e-12);
  EXPECT_NEAR(line.at(500), 1.0 + 500 * 100e-6, 1e-9);
}

TEST(RobustLine, NoTwoDistinctTimesGivesNoInliers) {
  // Starts at a value that cannot be right, to prove that the function sets the count even when it
  // finds no line.
  int32_t inliers = 7;
  const TimingLine line = robustLine({{3, 0.5, 1}, {3, 0.6, 1}}, 0.0005, inliers);
  EXPECT_EQ(inliers, 0);
  EXPECT_EQ(line.anchorA, 3);
  // Two points at one time define no slope, so the result is a flat line through the first point.
  EXPECT_EQ(line.offsetAtAnchor, 0.5);
  EXPECT_EQ(line.slope, 0);
  robustLine({}, 0.0005, inliers);
  EXPECT_EQ(inliers, 0);
}

TEST(LeastSquaresLine, WeightsAndDegenerateInputs) {
  // Weighted: a zero-weight point does not pull the line.
  const TimingLine line = leastSquaresLine({{10, 1.0, 1}, {20, 1.001, 1}, {30, 5.0, 0}});
  EXPECT_EQ(line.anchorA, 10);
  EXPECT_NEAR(line.offsetAtAnchor, 1.0, 1e-12);
  // The two weighted points alone give 0.001 s / 10 s = 0.0001.
  EXPECT_NEAR(line.slope, 0.0001, 1e-12);
  const TimingLine flat = leastSquaresLine({{10, 1.0, 1}, {10, 2.0, 3}});
  EXPECT_EQ(flat.slope, 0);
  // Without a slope the offset is the weighted mean: (1 × 1.0 + 3 × 2.0) / 4 = 1.75.
  EXPECT_DOUBLE_EQ(flat.offsetAtAnchor, 1.75);
  // A total weight of zero leaves nothing to divide by; the result must be zeros and not NaN.
  const TimingLine weightless = leastSquaresLine({{10, 1.0, 0}, {20, 2.0, 0}});
  EXPECT_EQ(weightless.offsetAtAnchor, 0);
  EXPECT_EQ(weightless.slope, 0);
}

}  // namespace
}  // namespace qvl::sync
