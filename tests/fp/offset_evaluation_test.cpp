#include "fp/offset_evaluation.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/feature_sets.h"

namespace qvl::fp {
namespace {

// Loud frames with full masks and the given sub-fingerprints.
FeatureSet withFingerprints(std::vector<uint32_t> fingerprints) {
  FeatureSet s;
  s.masks.assign(fingerprints.size(), 0xFFFFFFFFu);
  s.energyDb.assign(fingerprints.size(), -20.0f);
  s.fingerprints = std::move(fingerprints);
  return s;
}

TEST(EvaluateOffset, SegmentsOfTheOverlap) {
  // 233 frames each; the offset sets the overlap. Segments of 156 frames: a piece shorter
  // than 78 frames is dropped.
  const FeatureSet a = test::randomFeatures(233, 1);
  struct Case {
    int64_t offset, overlap;
    std::vector<int64_t> lengths;
  } cases[] = {{156, 77, {}}, {155, 78, {78}}, {0, 233, {156}}, {-155, 78, {78}}, {-156, 77, {}}};
  for (const Case& c : cases) {
    const OffsetEvaluation e = evaluateOffset(a, a, c.offset, 156, 0.3, 0.5);
    EXPECT_EQ(e.endFrame - e.firstFrame, c.overlap) << c.offset;
    EXPECT_EQ(e.firstFrame, std::max<int64_t>(c.offset, 0)) << c.offset;
    ASSERT_EQ(e.segments.size(), c.lengths.size()) << c.offset;
    for (size_t k = 0; k < c.lengths.size(); ++k) {
      EXPECT_EQ(e.segments[k].frames, c.lengths[k]) << c.offset;
      EXPECT_EQ(e.segments[k].startFrameA, e.firstFrame) << c.offset;
    }
  }
  // No overlap at all.
  const OffsetEvaluation apart = evaluateOffset(a, a, 1000, 156, 0.3, 0.5);
  EXPECT_TRUE(apart.segments.empty());
  EXPECT_EQ(apart.medianBer, 0.5);
  EXPECT_EQ(apart.medianMatchedBer, 0.5);
}

TEST(EvaluateOffset, IdenticalSetsMatchWithNoBitErrors) {
  const FeatureSet a = test::randomFeatures(1000, 2);
  const OffsetEvaluation e = evaluateOffset(a, a, 0, 156, 0.3, 0.5);
  ASSERT_EQ(e.segments.size(), 6u);  // 6 x 156 = 936; the last 64 frames are dropped
  EXPECT_EQ(e.evaluated, 6);
  EXPECT_EQ(e.matched, 6);
  EXPECT_EQ(e.medianBer, 0);
  EXPECT_EQ(e.medianMatchedBer, 0);
  EXPECT_EQ(e.segments[0].validFrames, 155);  // frame 0 never counts
  EXPECT_EQ(e.segments[1].validFrames, 156);
  for (const SegmentMatch& s : e.segments) EXPECT_EQ(s.ber, 0);
}

TEST(EvaluateOffset, RateAtTheThresholdDoesNotMatch) {
  // Every frame differs in 8 of 32 reliable bits: a rate of exactly 0.25.
  std::vector<uint32_t> fa(100, 0x12345678u), fb(100, 0x12345678u ^ 0xFF000000u);
  const FeatureSet a = withFingerprints(fa), b = withFingerprints(fb);
  const OffsetEvaluation at = evaluateOffset(a, b, 0, 100, 0.25, 0.5);
  ASSERT_EQ(at.segments.size(), 1u);
  EXPECT_EQ(at.segments[0].ber, 0.25);
  EXPECT_TRUE(at.segments[0].evaluated);
  EXPECT_FALSE(at.segments[0].matched);
  EXPECT_EQ(at.matched, 0);
  EXPECT_EQ(at.medianBer, 0.25);
  EXPECT_EQ(at.medianMatchedBer, 0.5);
  EXPECT_TRUE(evaluateOffset(a, b, 0, 100, 0.2500001, 0.5).segments[0].matched);
}

TEST(EvaluateOffset, MedianIsTheUpperMiddle) {
  // Four segments of 10 frames with 4, 8, 12 and 16 differing bits of 32 per frame.
  std::vector<uint32_t> fa(40, 0), fb;
  for (uint32_t bits : {4u, 8u, 12u, 16u})
    for (int k = 0; k < 10; ++k) fb.push_back((1u << bits) - 1);
  const OffsetEvaluation e = evaluateOffset(withFingerprints(fa), withFingerprints(fb), 0, 10, 0.3, 0.5);
  ASSERT_EQ(e.evaluated, 4);
  EXPECT_EQ(e.medianBer, 0.375);
  EXPECT_EQ(e.matched, 2);
  EXPECT_EQ(e.medianMatchedBer, 0.25);
}

TEST(EvaluateOffset, EnoughCountedPairsToBeEvaluated) {
  // Quiet from frame `quietFrom` on: pairs 1 ... quietFrom - 1 count. 78 of 156 are enough.
  for (const int64_t quietFrom : {78, 79}) {
    FeatureSet a = test::randomFeatures(156, 3);
    std::fill(a.energyDb.begin() + quietFrom, a.energyDb.end(), -80.0f);
    const OffsetEvaluation e = evaluateOffset(a, a, 0, 156, 0.3, 0.5);
    ASSERT_EQ(e.segments.size(), 1u);
    EXPECT_EQ(e.segments[0].validFrames, quietFrom - 1);
    EXPECT_EQ(e.segments[0].evaluated, quietFrom == 79);
  }
  // No pair passes the gates: nothing evaluated, rate 0.5.
  FeatureSet quiet = test::randomFeatures(156, 4);
  std::fill(quiet.energyDb.begin(), quiet.energyDb.end(), -80.0f);
  const OffsetEvaluation e = evaluateOffset(quiet, quiet, 0, 156, 0.3, 0.5);
  EXPECT_EQ(e.segments[0].validFrames, 0);
  EXPECT_EQ(e.segments[0].ber, 0.5);
  EXPECT_FALSE(e.segments[0].evaluated);
  EXPECT_FALSE(e.segments[0].matched);
  EXPECT_FLOAT_EQ(e.segments[0].levelDb, -80.0);
}

TEST(RangeBer, MaskModesAndReliableBits) {
  // Fingerprints differ in the low 8 bits; A marks bits 0-3 reliable, B bits 4-7.
  struct Case {
    int32_t maskMode, minBits;
    double ber;
    int64_t counted;
  } cases[] = {
      {1, 3, 1.0, 9},   // either: 8 of 8 reliable bits differ
      {2, 3, 0.5, 0},   // both: no bit, the pair is skipped
      {2, 0, 0.5, 9},   // both, no minimum: pairs count but no bit does
      {0, 3, 0.25, 9},  // all 32 bits
      {0, 33, 0.5, 0},  // more bits than a word has
  };
  for (const Case& c : cases) {
    FeatureSet a = withFingerprints(std::vector<uint32_t>(10, 0xFFu));
    FeatureSet b = withFingerprints(std::vector<uint32_t>(10, 0x00u));
    a.masks.assign(10, 0x0Fu);
    b.masks.assign(10, 0xF0u);
    a.params.maskMode = c.maskMode;
    a.params.minReliableBits = c.minBits;
    int64_t counted = -1;
    EXPECT_EQ(rangeBer(a, b, 0, 0, 10, &counted), c.ber) << c.maskMode << " " << c.minBits;
    EXPECT_EQ(counted, c.counted) << c.maskMode << " " << c.minBits;
  }
}

TEST(RangeBer, PairsNeedLoudFramesAndPredecessorsInBothFiles) {
  const FeatureSet a = test::randomFeatures(50, 5);
  FeatureSet b = a;
  b.energyDb[20] = -75.5f;  // kills pairs of B frames 20 and 21
  b.params.silenceDb = -75;
  int64_t counted = 0;
  // Offset 5: A frame i with B frame i - 5; A frames 6 ... 49 can pair.
  rangeBer(a, b, 5, 0, 50, &counted);
  EXPECT_EQ(counted, 44 - 2);
  rangeBer(a, b, 5, 0, 50, nullptr);
  EXPECT_EQ(rangeBer(a, b, 50, 0, 50, &counted), 0.5);
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(rangeBer(a, b, INT64_MAX, INT64_MIN, INT64_MAX, &counted), 0.5);
  EXPECT_EQ(rangeBer(a, b, INT64_MIN, INT64_MIN, INT64_MAX, &counted), 0.5);
}

TEST(EvaluateOffset, DamagedSetsAreReadOnlyWithinTheirVectors) {
  FeatureSet a = test::randomFeatures(300, 6);
  FeatureSet b = a;
  b.masks.resize(100);
  a.energyDb.resize(200);
  const OffsetEvaluation e = evaluateOffset(a, b, 0, 50, 0.3, 0.5);
  EXPECT_EQ(e.endFrame, 100);
  EXPECT_EQ(e.segments.size(), 2u);
  EXPECT_TRUE(evaluateOffset(a, b, INT64_MAX, 50, 0.3, 0.5).segments.empty());
  EXPECT_TRUE(evaluateOffset(a, b, INT64_MIN, INT64_MAX, 0.3, 0.5).segments.empty());
  EXPECT_EQ(evaluateOffset(a, b, -20, 0, 0.3, 0.5).segments.size(), 80u);  // segments of 1 frame
}

}  // namespace
}  // namespace qvl::fp
