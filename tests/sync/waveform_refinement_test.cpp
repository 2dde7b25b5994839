#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixed_segment_reader.h"
#include "support/test_paths.h"
#include "support/test_recording.h"
#include "sync/pair_verdict.h"
#include "sync/statistics.h"
#include "sync/sync_engine.h"
#include "sync/waveform_refinement.h"
#include "sync/waveform_window.h"

namespace qvl::sync {
namespace {

constexpr int kRate = 16000;

// A: 12 s of sound at 16 kHz; B: A from 1.25 s on, so B's start lies at 1.25 s of A.
class MeasureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<float> a = test::makeRecording(12, kRate, 8);
    test::writeWave(dir.path() / "a.wav", a, kRate);
    test::writeWave(dir.path() / "b.wav", test::cut(a, kRate, 1.25, 12), kRate);
    audio::AnalysisOptions mono{8000, audio::ChannelMode::oneChannel, 0, {}};
    ASSERT_TRUE(readerA.open(dir.path() / "a.wav", mono)) << readerA.error;
    ASSERT_TRUE(readerB.open(dir.path() / "b.wav", mono)) << readerB.error;
  }
  test::TempDir dir;
  audio::MixedSegmentReader readerA, readerB;
  const SyncOptions options{};
};

TEST_F(MeasureWindow, ExactDelayGivesFullCorrelationAndTheDelay) {
  const RefinedSegment w = SyncEngine::measureWindow(readerA, readerB, options, 4.0, 1.25, nullptr);
  EXPECT_TRUE(w.valid);
  EXPECT_EQ(w.timeA, 4.0);
  EXPECT_NEAR(w.offsetSeconds, 1.25, 1e-6);
  EXPECT_NEAR(w.r, 1.0, 1e-6);
  EXPECT_GT(w.sharpness, 8.0);
  EXPECT_FALSE(w.inlier || w.waveMatched || w.inFpMatch);
}

// The true lag 0.08 s from the expected offset is measured; 0.095 s lies within 10 ms of the
// search edge and is not trusted.
TEST_F(MeasureWindow, PeaksNearTheSearchEdgeAreNotValid) {
  for (const auto& [shift, valid] :
       {std::pair{0.08, true}, std::pair{-0.08, true}, std::pair{0.095, false}, std::pair{-0.095, false}}) {
    const RefinedSegment w = SyncEngine::measureWindow(readerA, readerB, options, 5.0, 1.25 - shift, nullptr);
    EXPECT_EQ(w.valid, valid) << shift;
    if (valid) EXPECT_NEAR(w.offsetSeconds, 1.25, 1e-6) << shift;
  }
}

TEST_F(MeasureWindow, CancelledReadGivesAnInvalidWindow) {
  CancellationToken token;
  token.cancelled = true;
  EXPECT_FALSE(SyncEngine::measureWindow(readerA, readerB, options, 4.0, 1.25, &token).valid);
}

// B's windows are kept only once a file is named, measured again from what was kept, and
// dropped when another file is named: a window of one clip must never stand in for another's.
TEST_F(MeasureWindow, KeptWindowsServeTheirOwnFileOnly) {
  WindowWork work;
  const RefinedSegment fresh = sync::measureWindow(readerA, readerB, options, 4.0, 1.25, nullptr, work);
  EXPECT_EQ(work.keptCount, 0u);

  keepWindowsOf(work, "b");
  const RefinedSegment first = sync::measureWindow(readerA, readerB, options, 4.0, 1.25, nullptr, work);
  const RefinedSegment again = sync::measureWindow(readerA, readerB, options, 4.0, 1.25, nullptr, work);
  ASSERT_EQ(work.keptCount, 1u);
  for (const RefinedSegment& w : {first, again}) {
    EXPECT_EQ(w.offsetSeconds, fresh.offsetSeconds);
    EXPECT_EQ(w.r, fresh.r);
    EXPECT_EQ(w.sharpness, fresh.sharpness);
  }

  // C holds A from 2.5 s: at the same place on C as on B lies other sound.
  test::writeWave(dir.path() / "c.wav", test::cut(test::makeRecording(12, kRate, 8), kRate, 2.5, 12), kRate);
  audio::MixedSegmentReader readerC;
  ASSERT_TRUE(readerC.open(dir.path() / "c.wav", audio::AnalysisOptions{8000, audio::ChannelMode::oneChannel, 0, {}}))
      << readerC.error;
  keepWindowsOf(work, "c");
  EXPECT_EQ(work.keptCount, 0u);
  const RefinedSegment onC = sync::measureWindow(readerA, readerC, options, 5.25, 2.5, nullptr, work);
  EXPECT_TRUE(onC.valid);
  EXPECT_NEAR(onC.offsetSeconds, 2.5, 1e-6);
}

TEST(OffsetClusters, RunsNoWiderThanTheTolerance) {
  const auto clusters = offsetClusters({10.0003, 10.0004, 10.0009, 10.0021}, 0.001);
  ASSERT_EQ(clusters.size(), 2u);
  EXPECT_NEAR(clusters[0].first, (10.0003 + 10.0004 + 10.0009) / 3, 1e-12);
  EXPECT_EQ(clusters[0].second, 3);
  EXPECT_EQ(clusters[1].first, 10.0021);
  EXPECT_EQ(clusters[1].second, 1);
  // Equal runs: the lowest start wins.
  const auto tie = offsetClusters({1.0, 1.0005, 2.0, 2.0005}, 0.001);
  EXPECT_NEAR(tie[0].first, 1.00025, 1e-12);
  EXPECT_TRUE(offsetClusters({}, 0.001).empty());
}

TEST(Median, OddEvenAndEmpty) {
  EXPECT_EQ(median({}), 0.0);
  EXPECT_EQ(median({3, 1, 2}), 2.0);
  EXPECT_EQ(median({4, 1, 3, 2}), 2.5);
}

// A slope of 20 ppm on times near 10^5 s comes out exact to the last digits, since the sums run
// about the means; a zero weight leaves its point out; equal times fix no slope.
TEST(FitLine, SlopeAboutTheMeansWeightsAndDegenerateTimes) {
  const std::vector<double> times{100000, 100010, 100020, 100030};
  std::vector<double> values;
  for (double t : times) values.push_back(12.5 + (t - 100000) * 20e-6);
  const LineFit fit = fitLine(times, values);
  EXPECT_NEAR(fit.slope, 20e-6, 1e-15);
  EXPECT_NEAR(fit.at(100000), 12.5, 1e-12);
  EXPECT_EQ(fit.weight, 4);
  EXPECT_EQ(fit.spread, 500);

  const LineFit weighted =
      fitLine(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 50}, std::vector<double>{1, 1, 0});
  EXPECT_DOUBLE_EQ(weighted.slope, 1);
  const LineFit flat = fitLine(std::vector<double>{5, 5}, std::vector<double>{1, 2});
  EXPECT_EQ(flat.spread, 0);
  EXPECT_EQ(flat.slope, 0);
  EXPECT_EQ(flat.at(9), 1.5);
  EXPECT_EQ(fitLine({}, {}).weight, 0);
}

// Loud features of `frames` frames: every frame passes the activity test.
fp::FeatureSet loud(size_t frames) {
  fp::FeatureSet s;
  s.energyDb.assign(frames, -20.0f);
  s.fingerprints.assign(frames, 0);
  return s;
}

TEST(PlanWindows, OneWindowPerSliceByWholeMinutesOfOverlap) {
  const fp::FeatureSet a = loud(60000), b = loud(60000);
  const FrameUnits units{0.032, 156};
  // Below 18 s the eight slices are too short to hold a window: as many whole windows as fit.
  for (const auto& [seconds, count] :
       {std::pair{300.0, 8u}, std::pair{1800.0, 24u}, std::pair{750.0, 12u}, std::pair{19.0, 8u}, std::pair{17.0, 8u},
        std::pair{11.0, 5u}, std::pair{2.1, 1u}, std::pair{1.98, 0u}, std::pair{1.0, 0u}}) {
    fp::OffsetEvaluation e;
    e.endFrame = std::llround(seconds / 0.032);
    EXPECT_EQ(planWindows(a, b, SyncOptions{}, units, e).size(), count) << seconds;
  }
  // Exactly one window long (80 frames of 25 ms): slices of length 0, no window.
  fp::OffsetEvaluation e;
  e.endFrame = 80;
  EXPECT_TRUE(planWindows(a, b, SyncOptions{}, {0.025, 200}, e).empty());
}

// In a short overlap each whole-window slice takes the start whose window holds the most sound
// in both files, a quarter window at a time; a slice with less than a sixteenth of a window
// (3 frames) of it gets none.
TEST(PlanWindows, ShortOverlapWindowsGoWhereTheSoundIs) {
  fp::FeatureSet a = loud(344), b = loud(344);  // 11 s at offset 0: 5 slices of 2.2 s
  for (float& v : a.energyDb) v = -90.0f;
  for (size_t f = 80; f < 84; ++f) a.energyDb[f] = -30.0f;    // a clap at 2.56 s, in the second slice
  for (size_t f = 300; f < 302; ++f) a.energyDb[f] = -30.0f;  // two frames at 9.6 s: too little
  fp::OffsetEvaluation e;
  e.endFrame = 344;
  const auto starts = planWindows(a, b, SyncOptions{}, {0.032, 156}, e);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NEAR(starts[0], 344 * 0.032 / 5, 1e-9);  // the slice's first start already holds the clap

  // A matched segment keeps its centred window; the other slices go by sound.
  a = loud(344);
  fp::SegmentMatch seg;
  seg.startFrameA = 156;
  seg.frames = 156;
  seg.evaluated = seg.matched = true;
  e.segments.push_back(seg);
  const auto mixed = planWindows(a, b, SyncOptions{}, {0.032, 156}, e);
  ASSERT_EQ(mixed.size(), 5u);
  EXPECT_NEAR(mixed[0], 0.0, 1e-9);
  EXPECT_NEAR(mixed[2], 156 * 0.032 + (156 * 0.032 - 2) / 2, 1e-9);
}

TEST(PlanWindows, MatchedSegmentsFirstThenSoundingStretches) {
  fp::FeatureSet a = loud(9375), b = loud(9375);  // 300 s: 8 slices of 37.25 s
  // A silent in its first slice's middle: the start moves on by a window's length.
  for (size_t f = 500; f < 640; ++f) a.energyDb[f] = -90.0f;
  fp::OffsetEvaluation e;
  e.endFrame = 9375;
  fp::SegmentMatch seg;
  seg.startFrameA = 1560;  // 49.92 s, in the second slice
  seg.frames = 156;
  seg.evaluated = seg.matched = true;
  e.segments.push_back(seg);
  const auto starts = planWindows(a, b, SyncOptions{}, {0.032, 156}, e);
  ASSERT_EQ(starts.size(), 8u);
  const double p = (300.0 - 2.0) / 8;
  EXPECT_NEAR(starts[0], p / 2 + 2.0, 1e-9);              // one window on, past the quiet frames
  EXPECT_NEAR(starts[1], 49.92 + (4.992 - 2) / 2, 1e-9);  // centred in the matched segment
  EXPECT_NEAR(starts[2], 2.5 * p, 1e-9);
}

// The verdict on hand-made candidates, without audio (no timing analysis).
struct Judged {
  Verdict verdict;
  SyncResult result;
};

Judged judge(std::vector<CandResult> refined, const std::vector<fp::OffsetEvaluation>& evaluations) {
  SyncOptions options;
  options.timingAnalysis = false;
  PreparedMedia a, b;
  a.stream.sampleRate = b.stream.sampleRate = 48000;
  audio::MixedSegmentReader ra, rb;
  WindowWork work;
  Judged j;
  j.verdict = judgePair({a, b, ra, rb, options, {0.032, 156}, evaluations, nullptr, work}, refined, j.result);
  return j;
}

fp::OffsetEvaluation evaluation(int64_t offset, int matched, int evaluated, double ber) {
  fp::OffsetEvaluation e;
  e.offsetFrames = offset;
  e.endFrame = 156 * evaluated;
  e.evaluated = evaluated;
  e.matched = matched;
  for (int i = 0; i < evaluated; ++i) {
    fp::SegmentMatch s;
    s.startFrameA = 156 * i;
    s.frames = 156;
    s.ber = i < matched ? ber : 0.45;
    s.evaluated = true;
    s.matched = i < matched;
    e.segments.push_back(s);
  }
  return e;
}

// A candidate whose evidence is its matched segments plus `inliers` windows at `offset` seconds.
CandResult candidate(const fp::OffsetEvaluation& e, int evidence, int evaluated, double support, int inliers) {
  CandResult z;
  z.evaluation = &e;
  z.evidence = evidence;
  z.evaluated = evaluated;
  z.fpMatched = e.matched;
  z.support = support;
  const double offset = static_cast<double>(e.offsetFrames) * 0.032;
  for (int i = 0; i < inliers; ++i) {
    z.windows.push_back({5.0 * i, true, offset, 20, 0.95, true, true, false});
    z.inlierOffsets.push_back(offset);
    z.inlierTimes.push_back(5.0 * i);
    z.inlierR.push_back(0.95);
  }
  z.meanOffset = offset;
  if (inliers > 0) z.clusters.push_back({offset, inliers});
  z.waveMatched = inliers;
  return z;
}

TEST(PairVerdict, StatusRulesInOrder) {
  const std::vector<fp::OffsetEvaluation> evals{evaluation(100, 10, 20, 0.0), evaluation(400, 5, 20, 0.0),
                                                evaluation(103, 1, 20, 0.0), evaluation(50, 1, 100, 0.0)};
  // Runner-up more than 3 frames away with half the support: ambiguous, no alternative text.
  Judged ambiguous = judge({candidate(evals[0], 10, 10, 10, 4), candidate(evals[1], 5, 10, 5, 4)}, evals);
  EXPECT_EQ(ambiguous.verdict.status, SyncStatus::ambiguous);
  EXPECT_EQ(ambiguous.verdict.explanation,
            "competing offset 12.800 s: support 5.00 (5 segment(s)) vs 10.00 (10) (repetitive content?)");
  EXPECT_EQ(ambiguous.result.runnerUpRatio, 0.5);
  EXPECT_EQ(ambiguous.result.warning, "");

  // 3 frames away does not compete; evaluations count as runners-up too (0.3 of the support).
  const std::vector<fp::OffsetEvaluation> near{evaluation(100, 10, 20, 0.0), evaluation(103, 9, 20, 0.0),
                                               evaluation(300, 3, 20, 0.0)};
  Judged verified = judge({candidate(near[0], 10, 10, 10, 4), candidate(near[1], 9, 10, 9, 4)}, near);
  EXPECT_EQ(verified.result.runnerUpRatio, 0.3);
  ASSERT_TRUE(verified.result.alternativeOffset.has_value());
  EXPECT_NEAR(*verified.result.alternativeOffset, 9.6, 1e-9);
  EXPECT_EQ(verified.result.warning.rfind("alternative offset 9.600 s has 30 % of the support", 0), 0u);
  EXPECT_EQ(verified.verdict.status, SyncStatus::reliable);  // runner-up 0.3 keeps it from verified
  EXPECT_EQ(verified.result.precision, OffsetPrecision::sample);
  EXPECT_DOUBLE_EQ(verified.result.uncertaintyMs, 0.02);

  Judged single = judge({candidate(evals[2], 1, 1, 1, 0)}, {evals[2]});
  EXPECT_EQ(single.verdict.status, SyncStatus::weakMatch);
  EXPECT_EQ(single.verdict.explanation.rfind("single evidence segment: 1 evidence segment(s) of 1 evaluated", 0), 0u);
  EXPECT_EQ(single.result.precision, OffsetPrecision::frame);
  EXPECT_EQ(single.result.uncertaintyMs, 16.0);
  EXPECT_EQ(single.result.consistency, 0.5);

  Judged partial = judge({candidate(evals[3], 19, 100, 19, 0)}, {evals[3]});
  EXPECT_EQ(partial.verdict.status, SyncStatus::weakMatch);
  EXPECT_EQ(
      partial.verdict.explanation.rfind("partial match: only 19 % of the overlap matches (shared music only?): ", 0),
      0u);

  Judged none = judge({candidate(evaluation(7, 0, 20, 0.0), 0, 20, 0, 0)}, evals);
  EXPECT_EQ(none.verdict.status, SyncStatus::noMatch);
  EXPECT_FALSE(none.result.hasOffset);
  EXPECT_EQ(judge({}, evals).verdict.explanation, "no candidates could be verified");
}

TEST(PairVerdict, SupportRatioEdges) {
  const std::vector<fp::OffsetEvaluation> evals{evaluation(100, 0, 20, 0.0), evaluation(400, 1, 20, 0.1)};
  // Best support 0 and a runner-up above 0: ratio 1.
  EXPECT_EQ(judge({candidate(evals[0], 1, 20, 0, 0)}, evals).result.runnerUpRatio, 1.0);
  // Neither has support: ratio 0, distinctiveness 1.
  const Judged zero = judge({candidate(evals[0], 1, 20, 0, 0)}, {evals[0]});
  EXPECT_EQ(zero.result.runnerUpRatio, 0.0);
  EXPECT_EQ(zero.result.distinctiveness, 1.0);
}

}  // namespace
}  // namespace qvl::sync
